-- What each benchmark program prints once its work is done: its answers as
-- jhost's JhostDump prints them, and the processor time the work took.
--   local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
--   report(start, {"integer", total}, {"string", text})
return function(start, ...)
  local ms = (os.clock() - start) * 1000
  for _, answer in ipairs({...}) do
    if answer[1] == "string" then
      print(string.format("dump string \"%s\"", answer[2]))
    else
      print(string.format("dump integer %d", answer[2]))
    end
  end
  io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
end
