-- The interface's tree dump (engine_Serv("DESKTOP", "PRINTTREE", "ALL")) read
-- back: treeRead(file) gives the nodes in order, each with its name, class,
-- pattern, depth, parent and the properties written for it, and the first
-- node of each name; treeValue(node, key, byName) a property, the pattern's
-- where the dump leaves it out (it writes only what differs), else 0.
function treeRead(file)
  local nodes, byName, stack = {}, {}, {}
  local current
  for line in io.lines(file) do
    local tabs, parent, name, class, rest = string.match(line, '^(\t*)addControl%("(.-)%->(.-)","(.-)",{(.*)$')
    if tabs then
      local pattern = string.match(name, "%((.*)%)$")
      name = string.gsub(name, "%(.*%)$", "")
      local depth = #tabs
      current = { name = name, class = class, pattern = pattern, props = {}, depth = depth }
      stack[depth] = current
      current.parent = depth > 0 and stack[depth - 1] or nil
      nodes[#nodes + 1] = current
      byName[name] = byName[name] or current
      line = rest
    end
    if current then
      for k, v in string.gmatch(line, "(%a+)=(%-?%d+);") do current.props[k] = tonumber(v) end
    end
  end
  return nodes, byName
end

-- A value the dump leaves out is the pattern's, else 0.
function treeValue(node, key, byName, seen)
  local v = node.props[key]
  if v ~= nil then return v end
  seen = seen or {}
  local p = node.pattern and byName[node.pattern]
  if p and not seen[p] then
    seen[p] = true
    return treeValue(p, key, byName, seen)
  end
  return 0
end


-- Where a node lies on the 1024 x 768 interface (its parents' places added
-- up), its size, and whether it and every parent are visible.
function treePlace(node, byName)
  local shown, x, y, a = true, 0, 0, node
  while a do
    if treeValue(a, "Visible", byName) ~= 1 then shown = false end
    x, y = x + treeValue(a, "Left", byName), y + treeValue(a, "Top", byName)
    a = a.parent
  end
  return shown, x, y, treeValue(node, "Width", byName), treeValue(node, "Height", byName)
end
