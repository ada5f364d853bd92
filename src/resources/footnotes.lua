-- A chapter's footnotes come in as a numbered list at its end, each
-- reference a superscript link to an item. Here each item becomes a real
-- note at the place that refers to it, and the list goes away.
local notes = {}

local function target(link)
  return link.target:match("^#(.+)$")
end

-- the way back from a note to its reference: a note needs none
local function dropBacklink(link)
  local id = target(link)
  if id and id:match("fnref%-%d+$") then return {} end
end

local function gather(div)
  if not div.classes:includes("footnotes") then return nil end
  for _, block in ipairs(div.content) do
    if block.t == "OrderedList" then
      for _, item in ipairs(block.content) do
        for _, inner in ipairs(item) do
          if inner.t == "Div" and inner.identifier ~= "" then
            notes[inner.identifier] = pandoc.Blocks(inner.content):walk({ Link = dropBacklink })
          end
        end
      end
    end
  end
  return {}
end

-- a chapter's wrapper goes, so that each chapter can be a part of its own
local function unwrapChapter(div)
  if div.classes:includes("chapter") then return div.content end
end

function Pandoc(doc)
  doc.blocks = doc.blocks:walk({ Div = unwrapChapter })
  doc.blocks = doc.blocks:walk({ Div = gather })
  doc.blocks = doc.blocks:walk({
    Link = function(link)
      local id = target(link)
      if id and notes[id] then return pandoc.Note(notes[id]) end
    end,
  })
  doc.blocks = doc.blocks:walk({
    Superscript = function(sup)
      if #sup.content == 1 and sup.content[1].t == "Note" then return sup.content[1] end
    end,
  })
  return doc
end
