/// The materials store, the materials prompt text and the materials panel.

export {
  listMaterials,
  saveMaterial,
  deleteMaterial,
  materialsFolderFor,
  parseMaterialFile,
  formatMaterialFile,
  TRUST_LEVELS,
  DEFAULT_TRUST,
  type MaterialRecord,
  type NewMaterial,
} from "./store";
export { resolveMaterialContent, buildMaterialsPrompt } from "./prompt";
export { isLocalPath, isLarkDocUrl, isLarkFolderUrl, unsupportedLarkKind, LARK_DOMAINS } from "./sources";
export { MaterialsPanel } from "./MaterialsPanel";
