" QRL scripts end in .qrl.
autocmd BufRead,BufNewFile *.qrl setfiletype qrl
