" Vim syntax for QRL scripts, the language runqrl runs.
" Tags <NAME parameters> are commands; text between tags is commentary,
" except block characters, quotes and '#'. Comments are removed by the
" loader everywhere, inside quotes too, so they are coloured there as well.

if exists("b:current_syntax")
  finish
endif

syn iskeyword @,48-57,_,$
syn case ignore

" Free text between tags reads as commentary.
syn match qrlEscape /#./
syn match qrlBlock /[{}\[\]()!%]\|\[=\|(=/
syn match qrlLineComment +//.*$+ contains=@Spell
syn region qrlBlockComment start=+/\*+ end=+\*/+ contains=@Spell
syn region qrlString start=+"+ skip=+#.+ end=+"+ contains=qrlEscape,qrlLineComment,qrlBlockComment

" A tag: its name, then parameters.
syn region qrlTag matchgroup=qrlTagDelimiter start=+<+ end=+>+
      \ contains=qrlName,qrlKind,qrlKeyword,qrlString,qrlNumber,qrlDollar,qrlOperator,qrlEscape,qrlLineComment,qrlBlockComment
syn match qrlName /\%(<\s*\)\@<=[^ \t\n>]\+/ contained
syn match qrlKind /\%(<\s*\)\@<=\%(INT\|FLOAT\|MATRIX\|STRING\|IMG\|MESH\|SOUND\|MUSIC\|FONT\|MOVIE\)\ze[ \t\n>]/ contained
syn match qrlKeyword /\%(<\s*\)\@<=\%(LABEL\|PROC\|END_PROC\|INCLUDE\|EXIT\|QUIT\|RET\|WHILE\|FOR\|BREAK\|CONTINUE\|ELSE\|NOT\|AND\|OR\|CP\|IF\w*\|JP\w*\|CALL\w*\|CHANGE_SOURCE\)\ze[ \t\n>]/ contained
" Kind words of a procedure's formal parameters.
syn match qrlKind /\%(,\s*\)\@<=\%(INT\|FLOAT\|MATRIX\|STRING\|IMG\|MESH\|SOUND\|MUSIC\|FONT\|MOVIE\)\ze\s\+\h/ contained
syn match qrlNumber /\%(\w\)\@<!-\=\d\+\%(\.\d*\)\=\%(e\d\+\)\=\>/ contained
syn match qrlDollar /\$\+\h\w*/ contained
syn match qrlOperator /[-+*\/^()\[\]]/ contained

hi def link qrlLineComment Comment
hi def link qrlBlockComment Comment
hi def link qrlString String
hi def link qrlEscape SpecialChar
hi def link qrlBlock Delimiter
hi def link qrlTagDelimiter Delimiter
hi def link qrlName Function
hi def link qrlKind Type
hi def link qrlKeyword Statement
hi def link qrlNumber Number
hi def link qrlDollar Identifier
hi def link qrlOperator Operator

let b:current_syntax = "qrl"
