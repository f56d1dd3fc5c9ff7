-- The LOVE side of bench/bunnymark.sh: an 800x600 window, no vertical sync,
-- no audio (the headless run has no sound device).
function love.conf(t)
    t.window.width = 800
    t.window.height = 600
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
end
