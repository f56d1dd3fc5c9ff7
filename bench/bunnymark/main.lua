-- Bunnymark for LOVE 11, the same program as bunnymark.qrl: N bunnies moved
-- by the same arithmetic, one love.graphics.draw each per frame. Prints the
-- frames per second over FRAMES frames. Run: love bench/bunnymark N FRAMES
local N, FRAMES
local bx, by, vx, vy = {}, {}, {}, {}
local img, frame, start

function love.load(args)
    N = tonumber(args[1]) or 1000
    FRAMES = tonumber(args[2]) or 300
    img = love.graphics.newImage("bunny.png")
    for i = 0, N - 1 do
        vx[i] = (i * 37 % 97) / 10 + 1
        vy[i] = (i * 53 % 89) / 10 - 4
        bx[i] = i * 71 % 768
        by[i] = i * 29 % 300
    end
    frame = 0
    start = love.timer.getTime()
end

function love.update()
    for i = 0, N - 1 do
        local x, y = bx[i] + vx[i], by[i] + vy[i]
        vy[i] = vy[i] + 0.5
        if x > 768 then x = 768; vx[i] = -vx[i] end
        if x < 0 then x = 0; vx[i] = -vx[i] end
        if y > 568 then y = 568; vy[i] = vy[i] * -0.85 end
        bx[i], by[i] = x, y
    end
end

function love.draw()
    for i = 0, N - 1 do love.graphics.draw(img, bx[i], by[i]) end
    frame = frame + 1
    if frame == FRAMES then
        print(string.format("%f", FRAMES / (love.timer.getTime() - start)))
        love.event.quit()
    end
end

-- The default loop sleeps a millisecond every frame; the frame cap is off
-- on both sides, so this one does not.
function love.run()
    love.load(love.arg.parseGameArguments(arg))
    love.timer.step()
    return function()
        love.event.pump()
        for name, a in love.event.poll() do
            if name == "quit" then return a or 0 end
        end
        love.timer.step()
        love.update()
        love.graphics.origin()
        love.graphics.clear(1, 1, 1)
        love.draw()
        love.graphics.present()
    end
end
