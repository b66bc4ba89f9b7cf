-- The engine's binding conventions, taught to the tolua++ generator (run with
-- "tolua++5.1 -L BindingRules.lua"). Every generated binding reads its
-- arguments and pushes its results through the helpers of
-- script/bindings/ScriptBinding.h:
--
--   numbers   ScriptNumberArg<T>: a Lua number (or a numeric string) with the
--             fraction dropped toward zero and saturated to T's range; not a
--             number: 0; left out: the declared default
--   objects   ScriptObjectArg / ScriptObjectRef: nil is null (a reference
--             argument refuses it); an object of another class, or one whose
--             engine object is gone, raises a Lua error
--   self      ScriptSelfReader: the same check for the object a method is
--             called on; a missing or dead self raises a Lua error
--   results   entities are pushed under their own script class
--             (ScriptPushEntity); a function declared "tolua_owned" hands its
--             result to the script, which then owns and collects it
--             (ScriptPushOwned)
--
-- The generated files are compiled with TOLUA_RELEASE: tolua++'s own checks,
-- which refuse non-numbers with an error, are left out; overloaded forms keep
-- their checks, as the fall-back from one form to the next needs them.

local function plain_type(t)
  return (string.gsub(t, '^%s*const%s+', ''))
end

-- True when the class named t is Entity or derives from it in the modules read
-- so far.
local function is_entity_class(t)
  local class = _global_classes[plain_type(t)]
  while class do
    if class.type == 'Entity' or class.name == 'Entity' then
      return true
    end
    class = _global_classes[class.btype]
  end
  return false
end

-- The engine's UI element classes (ui/), pushed under the class the element
-- is (ScriptPushUIElement).
local ui_classes = {
  UIElement = true, UIPicture = true, UIPictureAtlas = true, UIBlur = true, UIVideo = true, UITextBase = true,
  UIText = true, UITextBox = true, UIUniTextInput = true, UITemplateView = true, UIRoundedRect = true,
  UIScreen = true,
}
local function is_ui_class(t)
  return ui_classes[plain_type(t)] == true
end

-- The C type of a numeric declaration without "const" ("unsigned int",
-- "float"); nil for enums, which convert through int.
local function numeric_ctype(mod, type)
  if isenum(plain_type(type)) then
    return nil
  end
  local t = string.gsub(mod .. ' ' .. type, 'const', '')
  t = string.gsub(t, '%s+', ' ')
  return (string.gsub(string.gsub(t, '^ ', ''), ' $', ''))
end

local base_builddeclaration = classDeclaration.builddeclaration

function classDeclaration:builddeclaration(narg, cplusplus)
  if self.dim ~= '' then
    return base_builddeclaration(self, narg, cplusplus)
  end
  local type = self.type
  local kind = isbasic(type)
  local def = self.def ~= '' and self.def or '0'
  local mod = self.mod ~= '' and (self.mod .. ' ') or ''
  local ptr = self.ptr or ''
  if kind == 'number' and not string.find(ptr, '%*') then
    local ctype = numeric_ctype(self.mod, type)
    if ctype then
      return ' ' .. mod .. type .. ' ' .. self.name .. ' = ScriptNumberArg<' .. ctype .. '>(tolua_S,' .. narg ..
             ',' .. def .. ');\n'
    end
    return ' ' .. mod .. type .. ' ' .. self.name .. ' = (' .. type .. ') ScriptNumberArg<int>(tolua_S,' .. narg ..
           ',' .. def .. ');\n'
  end
  if kind then
    return base_builddeclaration(self, narg, cplusplus)
  end
  -- An object: by pointer, or by reference or value (never null).
  -- "const X" accepts objects of X and of const X; plain X only the former.
  local checked = string.gsub(string.gsub(mod .. type, '^%s+', ''), '%s+$', '')
  if ptr == '*' then
    local defval = self.def ~= '' and self.def or 'nullptr'
    return ' ' .. mod .. type .. '* ' .. self.name .. ' = static_cast<' .. type .. '*>(ScriptObjectArg(tolua_S,' ..
           narg .. ',"' .. checked .. '",' .. defval .. '));\n'
  end
  local defval = 'nullptr'
  if self.def ~= '' then
    defval = '&ScriptDefaultValue<' .. checked .. '>(' .. self.def .. ')'
  end
  return ' ' .. mod .. type .. '* ' .. self.name .. ' = static_cast<' .. type .. '*>(ScriptObjectRef(tolua_S,' ..
         narg .. ',"' .. checked .. '",' .. defval .. '));\n'
end

-- The object a method is called on (a const method takes constants too: see
-- rewrite_views below).
setmetatable(_to_functions, {
  __index = function(_, t)
    return 'ScriptSelfReader("' .. plain_type(t) .. '")'
  end,
})

-- Results: owned ones (functions declared tolua_owned), entities under their
-- own class, everything else as tolua++ pushes it.
local owned_result = false

function get_push_function(t)
  if t == nil then
    return 'tolua_pushusertype'
  end
  if owned_result then
    return 'ScriptPushOwned'
  end
  if is_ui_class(t) then
    return 'ScriptPushUIElement'
  end
  local plain = plain_type(t)
  if plain == 'QCBaseCameraSubcontroller' or plain == 'QCRTSCameraSubcontroller' then
    return 'ScriptPushSubcontroller'
  end
  if is_entity_class(t) then
    return 'ScriptPushEntity'
  end
  return 'tolua_pushusertype'
end

local base_supcode = classFunction.supcode

function classFunction:supcode(local_constructor)
  owned_result = string.find(self.mod or '', 'tolua_owned') ~= nil
  base_supcode(self, local_constructor)
  owned_result = false
end

-- Variables: tolua++ writes their setters itself; the number and object
-- conversions of a setter are rewritten into the helpers above.
local base_variable_supcode = classVariable.supcode

local function rewrite_setter(text)
  text = string.gsub(text, '%(%(%s*([%w_ ]-)%s*%)%s*tolua_tonumber%(tolua_S,2,([^%)]*)%)%)', function(ctype, def)
    ctype = string.gsub(ctype, 'const', '')
    ctype = string.gsub(string.gsub(ctype, '^%s+', ''), '%s+$', '')
    return 'ScriptNumberArg<' .. ctype .. '>(tolua_S,2,' .. def .. ')'
  end)
  text = string.gsub(text, 'ScriptSelfReader%(("[^"]+")%)%(tolua_S,2,([^%)]*)%)', function(class, def)
    return 'ScriptObjectArg(tolua_S,2,' .. class .. ',nullptr)'
  end)
  return text
end

-- A const method reads constants too ("const X" takes X and const X).
-- Views into records (a matrix row, a box's centre or extent, a vector's
-- lane): indices are range-checked in every build (tolua++ checks them only
-- without TOLUA_RELEASE), a view of an engine constant is pushed read-only
-- and writes into a constant are refused (ScriptPushView, ScriptCheckWritable).
local function rewrite_views(text)
  -- ScriptPushOwned registers the collector itself (and nothing for nil),
  -- and charges the record's size (known from its type) to the memory limit.
  text = string.gsub(text, '(ScriptPushOwned%b();)%s*tolua_register_gc%(tolua_S,lua_gettop%(tolua_S%)%);', '%1')
  text = string.gsub(text, 'ScriptPushOwned%(tolua_S,%(void%*%)tolua_ret,', 'ScriptPushOwned(tolua_S,tolua_ret,')
  -- An array member reads its record from the array value, checked (the
  -- value is a table a script can write to; see ScriptArray).
  text = string.gsub(text, 'self = %(([%w_]+)%*%)%s*lua_touserdata%(tolua_S,%-1%);', function(class)
    return 'self = (' .. class .. '*) ScriptArrayOwner(tolua_S,"' .. class .. '");'
  end)
  text = string.gsub(text, '%(const ([%w_]+)%*%)(%s*)ScriptSelfReader%("([%w_]+)"%)', function(class, space, read)
    if class == read then
      return '(const ' .. class .. '*)' .. space .. 'ScriptSelfReader("const ' .. class .. '")'
    end
  end)
  text = string.gsub(text, 'self%->operator&?%[%]%(([%w_]+)%)', 'ScriptCheckedLane(tolua_S,self,%1)')
  text = string.gsub(text, 'tolua_pushusertype%(tolua_S,%(void%*%)&self%->([%w_]+)%[tolua_index%],"([%w_ ]+)"%);',
    function(member, class)
      return 'ScriptPushView(tolua_S,&self->' .. member .. '[ScriptArrayIndex(tolua_S,tolua_index,sizeof(self->' ..
             member .. ')/sizeof(self->' .. member .. '[0]))],"' .. class .. '",self);'
    end)
  text = string.gsub(text,
    'self%->([%w_]+)%[tolua_index%] = %*%(%(([%w_]+)%*%)%s*ScriptSelfReader%("[%w_ ]+"%)%(tolua_S,3,0%)%)',
    function(member, class)
      return 'ScriptCheckWritable(tolua_S,self); self->' .. member ..
             '[ScriptArrayIndex(tolua_S,tolua_index,sizeof(self->' .. member .. ')/sizeof(self->' .. member ..
             '[0]))] = *static_cast<' .. class .. '*>(ScriptObjectRef(tolua_S,3,"const ' .. class .. '",nullptr))'
    end)
  text = string.gsub(text, 'tolua_pushusertype%(tolua_S,%(void%*%)&self%->([%w_]+),"([%w_ ]+)"%);',
    'ScriptPushView(tolua_S,&self->%1,"%2",self);')
  text = string.gsub(text, 'self%->([%w_]+) = %*%(%(([%w_]+)%*%)%s*ScriptObjectArg%(tolua_S,2,"[%w_ ]+",nullptr%)%)',
    function(member, class)
      return 'ScriptCheckWritable(tolua_S,self); self->' .. member .. ' = *static_cast<' .. class ..
             '*>(ScriptObjectRef(tolua_S,2,"const ' .. class .. '",nullptr))'
    end)
  -- The value of an object that exists already is always made (a record
  -- made by new is not lost to a refused allocation after it).
  text = string.gsub(text, 'tolua_pushusertype%(', 'ScriptPushValue(')
  text = string.gsub(text, 'tolua_register_gc%(', 'ScriptRegisterCollector(')
  -- new_local and the class call: made, pushed and owned in one step
  -- (ScriptNewLocal keeps a plain record inside its script value).
  text = string.gsub(text,
    '[%w_:]+%*%s*tolua_ret%s*=%s*%([%w_:]+%*%)%s*Mtolua_new%(%(([%w_:]+)%)(%b())%);%s*' ..
    'ScriptPushValue%(tolua_S,%(void%*%)tolua_ret,"([%w_:]+)"%);%s*ScriptRegisterCollector%(tolua_S,lua_gettop%(tolua_S%)%);',
    function(class, args, pushed)
      local inner = string.sub(args, 2, -2)
      return 'ScriptNewLocal<' .. class .. '>(tolua_S,"' .. pushed .. '"' .. (inner ~= '' and (',' .. inner) or '') .. ');'
    end)
  return text
end

local function filtered_supcode(base)
  return function(self, arg)
    local saved_write = write
    local pieces = {}
    write = function(piece)
      pieces[#pieces + 1] = tostring(piece)
    end
    base(self, arg)
    write = saved_write
    write(rewrite_views(table.concat(pieces)))
  end
end

classArray.supcode = filtered_supcode(classArray.supcode)
classFunction.supcode = filtered_supcode(classFunction.supcode)

function classVariable:supcode()
  local saved_write = write
  local pieces = {}
  -- output() hands write one piece at a time.
  write = function(piece)
    pieces[#pieces + 1] = tostring(piece)
  end
  base_variable_supcode(self)
  write = saved_write
  local text = table.concat(pieces)
  -- The getter reads read-only objects too (Time.ZERO, SoundParamWrapper.DEFAULT).
  local set_at = string.find(text, '/* set function:', 1, true)
  local getter = set_at and string.sub(text, 1, set_at - 1) or text
  local rest = set_at and string.sub(text, set_at) or ''
  getter = string.gsub(getter, 'ScriptSelfReader%("([^"]+)"%)', function(class)
    if string.find(class, '^const ') then
      return 'ScriptSelfReader("' .. class .. '")'
    end
    return 'ScriptSelfReader("const ' .. class .. '")'
  end)
  getter = rewrite_views(getter)
  -- A field of the object (not a static): a second getter for the class
  -- lookup (ScriptFieldGetter), which has found it along the object's own
  -- classes and so checks only that the engine object is still there.
  self.cfieldgetname = nil
  if self.cgetname and string.find(getter, 'ScriptSelfReader%("const [%w_]+"%)%(tolua_S,1,0%)') then
    local name = string.gsub(self.cgetname, '^tolua_get_', 'tolua_fieldget_')
    local field = string.gsub(getter, self.cgetname, name)
    field = string.gsub(field, 'ScriptSelfReader%("const ([%w_]+)"%)%(tolua_S,1,0%)', 'ScriptKnownSelf(tolua_S,"%1")')
    -- Numbers and flags straight through Lua's own push (tolua++'s only forwards).
    field = string.gsub(field, 'tolua_pushnumber%(', 'lua_pushnumber(')
    field = string.gsub(field, 'tolua_pushboolean%(', 'lua_pushboolean(')
    if name ~= self.cgetname then
      self.cfieldgetname = name
      getter = getter .. field
    end
  end
  write(getter .. rewrite_views(rewrite_setter(rest)))
end

local base_variable_register = classVariable.register

function classVariable:register(pre)
  base_variable_register(self, pre)
  if not self:inclass() or not self:check_public_access() then
    return
  end
  output((pre or '') .. 'ScriptFieldGetter(tolua_S,"' .. self.lname .. '",' .. (self.cfieldgetname or 'NULL') .. ');')
end

-- Properties declared "tolua_property__script T Name": the class's GetName
-- and SetName member functions.
function get_property_methods_hook(ptype, name)
  if ptype == 'script' then
    return 'Get' .. name, 'Set' .. name
  end
end

-- Array members of classes: their value keeps the record alive and is
-- checked on every use (ScriptArray); tolua++'s own holds a bare address.
local base_array_register = classArray.register

function classArray:register(pre)
  if not self:inclass() then
    return base_array_register(self, pre)
  end
  if not self:check_public_access() then
    return
  end
  pre = pre or ''
  output(pre .. 'ScriptArray(tolua_S,"' .. self.lname .. '",' .. self.cgetname .. ',' .. (self.csetname or 'NULL') ..
         ');')
end
