-- The drawing peer: a mainstream game framework's own particle system (LOVE's ParticleSystem)
-- doing the work of a frame of Nimbrel's fire benchmark: about 100,000 live soft-disc particles
-- rising with colours and sizes over life, added, updated, cleared and drawn into a 1280 by 720
-- canvas. Each frame ends with a read-back of one pixel, so the renderer has finished it.
-- Prints the renderer ("renderer NAME VERSION VENDOR DEVICE"), then one line per frame
-- measured: "peer_draw FRAME MILLISECONDS UPDATE_MILLISECONDS LIVE".
-- Run it headless through run.sh; `love bench/peer_draw [FRAMES]` runs it directly.

local width, height = 1280, 720
local live = 100000
local lifetime = 75 / 60  -- the fire's 75 steps at 60 steps a second

local function softDisc(side)
    local data = love.image.newImageData(side, side)
    data:mapPixel(function(x, y)
        local dx = (x + 0.5) / side * 2 - 1
        local dy = (y + 0.5) / side * 2 - 1
        local q = dx * dx + dy * dy
        local a = q < 1 and (1 - q) * (1 - q) or 0
        return 1, 1, 1, a
    end)
    return love.graphics.newImage(data)
end

function love.load(args)
    local frames = tonumber(args and args[1]) or 60
    local side = 32
    local system = love.graphics.newParticleSystem(softDisc(side), live + 2000)
    system:setParticleLifetime(lifetime * 0.75, lifetime * 1.25)
    system:setEmissionRate(live / lifetime)
    system:setEmissionArea("uniform", 60, 8)
    system:setPosition(width / 2, 660)
    system:setDirection(-math.pi / 2)
    system:setSpread(1.6)
    system:setSpeed(6, 66)
    system:setLinearAcceleration(-15, -250, 15, -250)
    system:setLinearDamping(2, 2)
    -- Sizes 12, 8 and 3 pixels over life, as the fire's size curve.
    system:setSizes(12 / side, 8 / side, 3 / side)
    system:setColors(1, 0.9, 0.59, 0.35, 1, 0.63, 0.12, 0.43, 0.86, 0.24, 0.04, 0.31, 0.31, 0.04,
        0, 0)
    system:start()
    local canvas = love.graphics.newCanvas(width, height)
    local name, version, vendor, device = love.graphics.getRendererInfo()
    io.write(string.format("renderer %s %s %s %s\n", name, version, vendor, device))
    local updateSeconds = 0
    local function frame()
        local start = love.timer.getTime()
        system:update(1 / 60)
        updateSeconds = love.timer.getTime() - start
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0, 0, 0, 1)
        love.graphics.setBlendMode("add")
        love.graphics.draw(system)
        love.graphics.setCanvas()
        canvas:newImageData(1, 1, 0, 0, 1, 1)
    end
    for _ = 1, 180 do
        frame()  -- to the steady state
    end
    for n = 1, frames do
        local start = love.timer.getTime()
        frame()
        local ms = (love.timer.getTime() - start) * 1000
        io.write(string.format("peer_draw %d %.3f %.3f %d\n", n, ms, updateSeconds * 1000,
            system:getCount()))
    end
    io.flush()
    love.event.quit()
end
