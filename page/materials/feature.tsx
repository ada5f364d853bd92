/// The materials as a feature of the page shell: each document's list,
/// read again after every switch, and the side panel's "素材" tab.

import { useSyncExternalStore } from "react";
import { errorText } from "../common/errors";
import type { Feature, FeatureCore } from "../shell/contract";
import { MaterialsPanel } from "./MaterialsPanel";
import { Materials } from "./slot";
import { deleteMaterial, listMaterials, saveMaterial, type MaterialRecord, type NewMaterial } from "./store";
import * as T from "./texts";

/// The material store as the feature uses it (the shell's files by default).
export interface MaterialsStore {
  list(docPath: string): Promise<MaterialRecord[]>;
  save(docPath: string, material: NewMaterial): Promise<unknown>;
  remove(material: MaterialRecord): Promise<unknown>;
}

const shellStore: MaterialsStore = {
  list: (docPath) => listMaterials(docPath),
  save: (docPath, material) => saveMaterial(docPath, material),
  remove: (material) => deleteMaterial(material.path),
};

export function materialsOf(core: FeatureCore, store: MaterialsStore = shellStore) {
  /// Reads a document's list; a list for a document no longer open is dropped.
  const reload = async (path: string | null): Promise<void> => {
    const key = core.snapshot.documentKey;
    if (!path) {
      core.update(Materials, key, () => []);
      return;
    }
    let list: MaterialRecord[];
    try {
      list = await store.list(path);
    } catch {
      list = [];
    }
    if (core.snapshot.docPath === path) core.update(Materials, core.snapshot.documentKey, () => list);
  };
  const create = async (material: NewMaterial): Promise<boolean> => {
    const { docPath } = core.snapshot;
    if (!docPath) return false;
    try {
      await store.save(docPath, material);
    } catch (e) {
      core.services.alert(T.SaveMaterialFailed + errorText(e));
      return false;
    }
    await reload(docPath);
    return true;
  };
  const remove = async (material: MaterialRecord): Promise<void> => {
    try {
      await store.remove(material);
    } catch (e) {
      core.services.alert(T.DeleteMaterialFailed + errorText(e));
      return;
    }
    await reload(core.snapshot.docPath);
  };
  return { reload, create, remove };
}

export const materialsFeature: Feature = (core) => {
  const materials = materialsOf(core);

  function Tab() {
    const s = useSyncExternalStore(core.subscribe, () => core.snapshot);
    const list = useSyncExternalStore(core.subscribe, () => core.get(Materials));
    return <MaterialsPanel docPath={s.docPath} materials={list} onCreate={materials.create} onDelete={(m) => void materials.remove(m)} />;
  }

  return {
    on: {
      switched: (path) => void materials.reload(path),
      // the materials are listed in the order of their names
      reordered: () => void materials.reload(core.snapshot.docPath),
    },
    sideTabs: [{ id: "materials", label: T.TabLabel, order: 1, Panel: Tab, count: () => core.get(Materials).length }],
  };
};
