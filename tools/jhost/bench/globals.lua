-- The same work as globals.j, its variables globals too.
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
g_i, g_sum, g_odd, g_flag = 0, 0, 0, false
local start = os.clock()
while true do
  if g_i >= 300000 then break end
  g_sum = g_sum + g_i - (g_i // 7) * 7
  if g_flag then
    g_odd = g_odd + 1
  end
  g_flag = not g_flag
  g_i = g_i + 1
end
report(start, {"integer", g_sum}, {"integer", g_odd})
