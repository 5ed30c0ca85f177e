-- The peer measurement: a mainstream game framework's own particle system (LOVE's
-- ParticleSystem) updating particles under gravity and damping, with a two-colour ramp, at
-- 1200, 10,000 and 100,000 particles. Nothing is emitted or retired while it is timed.
-- Prints one line per size and round: "peer SIZE ROUND NS_PER_PARTICLE".
-- Then the full warp set at 100,000 particles over the 1024 by 768 window: gravity, damping,
-- radial and tangential acceleration about the window's centre, a four-colour gradient and a
-- three-point size curve (which its update interpolates for every particle): one line a round,
-- "peerset 100000 ROUND NS_PER_PARTICLE", against bench/step's PeerSet benchmarks.
-- Run it headless through run.sh; `love bench/peer [ROUNDS]` runs it directly.
--
-- Its update slows as its particles age (at 1200 particles from about 9 to 37 ns a particle
-- after half a minute of simulated time), so that every measurement starts from a freshly
-- emitted system and times one simulated second, as Nimbrel's benchmarks put their pool back
-- before every timed step.

local sizes = {1200, 10000, 100000}
local updatesPerMeasurement = 60

local function newSystem(count)
    local texture = love.graphics.newCanvas(1, 1)
    local system = love.graphics.newParticleSystem(texture, count)
    -- Lives long enough that none ends while timed.
    system:setParticleLifetime(1000, 1000)
    system:setEmissionRate(0)
    system:setSpeed(0, 60)
    system:setSpread(2 * math.pi)
    -- The Water scene's gravity (0.3 pixels per step per step at 60 steps a second) and a
    -- damping near its air resistance.
    system:setLinearAcceleration(0, 0.3 * 3600, 0, 0.3 * 3600)
    system:setLinearDamping(1.2, 1.2)
    system:setColors(0, 250 / 255, 250 / 255, 1, 0, 150 / 255, 250 / 255, 1)
    system:emit(count)
    system:update(1 / 60)
    assert(system:getCount() == count, "the system holds fewer particles than asked")
    return system
end

-- The warp set, per step at 60 steps a second as Nimbrel's PeerSet: gravity 0.3, damping 1.2
-- a second, radial -0.05 and tangential 0.05; lifetimes of 10 seconds, none ending while timed.
local function newWarpSet(count)
    local texture = love.graphics.newCanvas(1, 1)
    local system = love.graphics.newParticleSystem(texture, count)
    system:setParticleLifetime(10, 10)
    system:setEmissionRate(0)
    system:setPosition(512, 384)
    system:setEmissionArea("uniform", 512, 384)
    system:setSpeed(0, 60 * 3)
    system:setSpread(2 * math.pi)
    system:setLinearAcceleration(0, 0.3 * 3600, 0, 0.3 * 3600)
    system:setLinearDamping(1.2, 1.2)
    system:setRadialAcceleration(-0.05 * 3600, -0.05 * 3600)
    system:setTangentialAcceleration(0.05 * 3600, 0.05 * 3600)
    system:setColors(1, 240 / 255, 200 / 255, 1, 250 / 255, 160 / 255, 40 / 255, 230 / 255,
        200 / 255, 40 / 255, 20 / 255, 160 / 255, 60 / 255, 60 / 255, 60 / 255, 0)
    system:setSizes(2, 6, 1)
    system:emit(count)
    system:update(1 / 60)
    assert(system:getCount() == count, "the system holds fewer particles than asked")
    return system
end

-- Nanoseconds per particle update.
local function measure(count, make)
    local system = (make or newSystem)(count)
    local start = love.timer.getTime()
    for _ = 1, updatesPerMeasurement do
        system:update(1 / 60)
    end
    local seconds = love.timer.getTime() - start
    system:release()
    return seconds * 1e9 / (updatesPerMeasurement * count)
end

function love.load(args)
    local rounds = tonumber(args and args[1]) or 5
    if args and args[2] == "peerset" then
        -- One measurement of the warp set alone, of UPDATES updates (default 60), for an
        -- instruction count (callgrind.sh).
        updatesPerMeasurement = tonumber(args[3]) or updatesPerMeasurement
        io.write(string.format("peerset 100000 1 %.3f\n", measure(100000, newWarpSet)))
        love.event.quit()
        return
    end
    for _, count in ipairs(sizes) do
        measure(count)  -- warm-up
    end
    measure(100000, newWarpSet)
    for round = 1, rounds do
        for _, count in ipairs(sizes) do
            io.write(string.format("peer %d %d %.3f\n", count, round, measure(count)))
        end
        io.write(string.format("peerset 100000 %d %.3f\n", round, measure(100000, newWarpSet)))
        io.flush()
    end
    love.event.quit()
end
