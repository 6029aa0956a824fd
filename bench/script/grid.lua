-- A local table used as a 170 x 170 board: filled, cleared on its diagonals and counted in
-- nested loops by a function whose table starts empty at each call and grows as it is filled.
local t0 = os.clock()
local function board_count(n)
    local board = {}
    local i = 0
    while i < n do
        local j = 0
        while j < n do board[i * n + j] = 1; j = j + 1 end
        i = i + 1
    end
    i = 0
    while i < n do
        board[i * n + i] = 0
        board[i * n + n - 1 - i] = 0
        i = i + 1
    end
    local count = 0
    local k = 0
    while k < n * n do count = count + board[k]; k = k + 1 end
    return count
end
local count = 0
for run = 0, 19 do count = count + board_count(170) end
print(string.format("%.17g %.6f", count, os.clock() - t0))
