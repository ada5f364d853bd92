/// The settings panel: a modal dialog with the general tab (appearance,
/// about, hints), the prompt library, the keyboard shortcuts and the AI
/// endpoint. Appearance applies and persists the moment it is chosen; the
/// prompt library and AI endpoint are kept only by "保存".

import { errorText } from "../common/errors";
import { useEffect, useState, type KeyboardEvent } from "react";
import pkg from "../../package.json";
import { ModalFrame } from "../common/ModalFrame";
import {
  applyFontFamily,
  applyFontSize,
  applyTheme,
  applyTracking,
  customFamily,
  FontPresets,
  FontSizes,
  readFontFamily,
  readFontSize,
  readTheme,
  readTracking,
  Themes,
  TrackingPresets,
} from "../styles/appearance";
import type { CheckResult, SettingsSection, SettingsSlot } from "../shell/contract";
import { chooseNumberedNameOrder, numberedNameOrder } from "../workspace/name-order";
import { EmptySection } from "./sections";
import * as T from "./texts";

export interface SettingsPanelProps {
  onClose: () => void;
  onSaved: () => void;
  /// The features' parts: the prompt library and AI endpoint sections, the
  /// update's news and check, parts of the general tab.
  parts: readonly SettingsSlot[];
  /// The order of names was switched; the lists showing names sort again.
  onNameOrderChanged?: () => void;
}

interface Sections {
  prompts: SettingsSection;
  ai: SettingsSection;
}

const unsupported = async (): Promise<CheckResult> => "unsupported";

type TabId = keyof typeof T.Tabs;
const TabOrder: TabId[] = ["general", "prompts", "shortcuts", "ai"];

/// The page's version text.
export const Version: string = pkg.version;

export function SettingsPanel(props: SettingsPanelProps) {
  const { onClose } = props;
  const [tab, setTab] = useState<TabId>("general");
  const [drafts, setDrafts] = useState<{ prompts: unknown; ai: unknown } | null>(null);
  const [sections, setSections] = useState<Sections>({ prompts: EmptySection, ai: EmptySection });

  // The sections' code and working copies are read each time the panel opens.
  useEffect(() => {
    let live = true;
    const sectionOf = (id: string) => props.parts.find((p) => p.id === id)?.section?.() ?? Promise.resolve(EmptySection);
    void Promise.all([sectionOf("prompts"), sectionOf("ai")]).then(async ([prompts, ai]) => {
      const [promptsDraft, aiDraft] = await Promise.all([prompts.load(), ai.load()]);
      if (!live) return;
      setSections({ prompts, ai });
      setDrafts({ prompts: promptsDraft, ai: aiDraft });
    });
    return () => {
      live = false;
    };
  }, []);

  const save = async () => {
    if (!drafts) return;
    try {
      await sections.ai.save(drafts.ai);
      await sections.prompts.save(drafts.prompts);
    } catch (e) {
      window.alert("保存失败：" + errorText(e));
      return;
    }
    props.onSaved();
    onClose();
  };

  const PromptsTab = sections.prompts.Tab;
  const AITab = sections.ai.Tab;

  return (
    <ModalFrame className="settings-overlay" onClose={onClose}>
      <div className="settings" role="dialog" aria-label="设置">
        <div className="settings-head">
          <div className="settings-tabs">
            {TabOrder.map((id) => (
              <button
                type="button"
                key={id}
                className={"settings-tab" + (tab === id ? " active" : "")}
                onClick={() => setTab(id)}
              >
                {T.Tabs[id]}
              </button>
            ))}
          </div>
          <button type="button" className="settings-close" onClick={onClose}>
            {T.Close}
          </button>
        </div>
        <div className="settings-body">
          {tab === "general" && <GeneralTab {...props} />}
          {tab === "shortcuts" && <ShortcutsTab />}
          {tab === "prompts" && drafts && (
            <PromptsTab draft={drafts.prompts} onChange={(d) => setDrafts({ ...drafts, prompts: d })} />
          )}
          {tab === "ai" && drafts && <AITab draft={drafts.ai} onChange={(d) => setDrafts({ ...drafts, ai: d })} />}
        </div>
        <div className="settings-foot">
          <button type="button" className="settings-save" onClick={() => void save()} disabled={!drafts}>
            {T.Save}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}

type CheckState = "idle" | "checking" | "latest" | "unsupported" | "error";

function About(props: SettingsPanelProps) {
  const [check, setCheck] = useState<CheckState>("idle");
  const runCheck = async () => {
    setCheck("checking");
    let result: CheckResult;
    try {
      result = await (props.parts.find((p) => p.checkUpdate)?.checkUpdate ?? unsupported)();
    } catch {
      result = "error";
    }
    setCheck(result === "found" ? "idle" : result);
  };
  return (
    <section className="settings-about">
      <div className="about-name">{T.AppName}</div>
      <div className="about-version">
        <span>{T.VersionPrefix + Version}</span>
        <button type="button" className="settings-btn" disabled={check === "checking"} onClick={() => void runCheck()}>
          {check === "checking" ? T.Checking : T.CheckUpdate}
        </button>
        {(check === "latest" || check === "unsupported" || check === "error") && (
          <span className={"check-result" + (check === "error" ? " error" : "")}>{T.CheckResults[check]}</span>
        )}
      </div>
    </section>
  );
}

/// The first quoted name of a custom family list, for the custom font field.
function customName(family: string): string {
  if (FontPresets.some((p) => p.family === family)) return "";
  const m = /^"([^"]*)", "Noto Serif SC", serif$/.exec(family);
  return m ? m[1] : family;
}

function Appearance() {
  const root = document.documentElement;
  const store = window.localStorage;
  const [theme, setTheme] = useState(() => readTheme(store));
  const [size, setSize] = useState(() => readFontSize(store));
  const [family, setFamily] = useState(() => readFontFamily(store));
  const [tracking, setTracking] = useState(() => readTracking(store));
  const [custom, setCustom] = useState(() => customName(readFontFamily(store)));

  const chooseFamily = (list: string) => {
    applyFontFamily(list, root, store);
    const stored = readFontFamily(store);
    setFamily(stored);
    setCustom(customName(stored));
  };

  const onCustomKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter" || e.nativeEvent.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    const name = e.currentTarget.value.trim();
    if (name) chooseFamily(customFamily(name));
  };

  return (
    <>
      <section className="settings-section">
        <h3 className="settings-heading">{T.ThemeHeading}</h3>
        <div className="theme-grid">
          {Themes.map((t) => (
            <button
              type="button"
              key={t.id}
              className={"theme-card" + (t.id === theme ? " active" : "")}
              style={{ background: t.bg }}
              title={T.themeTip(t.name)}
              data-theme-id={t.id}
              onClick={() => {
                applyTheme(t.id, root, store);
                setTheme(t.id);
              }}
            >
              <span className="theme-bar" style={{ background: t.ink, width: "72%" }} />
              <span className="theme-bar" style={{ background: t.inkSoft, width: "52%" }} />
              <span className="theme-bar" style={{ background: t.accent, width: "40%" }} />
              <span className="theme-name" style={{ color: t.ink }}>
                {t.name}
              </span>
            </button>
          ))}
        </div>
      </section>
      <section className="settings-section">
        <h3 className="settings-heading">{T.SizeHeading}</h3>
        <div className="settings-row">
          {FontSizes.map((n) => (
            <button
              type="button"
              key={n}
              className={"fontsize-btn" + (n === size ? " active" : "")}
              title={T.sizeTip(n)}
              onClick={() => {
                applyFontSize(n, root, store);
                setSize(n);
              }}
            >
              {n}
            </button>
          ))}
        </div>
      </section>
      <section className="settings-section">
        <h3 className="settings-heading">{T.FamilyHeading}</h3>
        <div className="settings-row wrap">
          {FontPresets.map((p) => (
            <button
              type="button"
              key={p.name}
              className={"fontsize-btn family" + (p.family === family ? " active" : "")}
              style={{ fontFamily: p.family }}
              title={p.family}
              onClick={() => chooseFamily(p.family)}
            >
              {p.name}
            </button>
          ))}
        </div>
        <label className="custom-font">
          <span className="custom-font-label">{T.CustomFontLabel}</span>
          <input
            className="custom-font-input"
            placeholder={T.CustomFontPlaceholder}
            value={custom}
            onChange={(e) => setCustom(e.target.value)}
            onKeyDown={onCustomKey}
          />
        </label>
      </section>
      <section className="settings-section">
        <h3 className="settings-heading">{T.TrackingHeading}</h3>
        <div className="settings-row">
          {TrackingPresets.map((p) => (
            <button
              type="button"
              key={p.name}
              className={"fontsize-btn" + (p.value === tracking ? " active" : "")}
              title={T.trackingTip(p.value)}
              onClick={() => {
                applyTracking(p.value, root, store);
                setTracking(p.value);
              }}
            >
              {p.name}
            </button>
          ))}
        </div>
      </section>
    </>
  );
}

function NameOrder({ onChanged }: { onChanged?: () => void }) {
  const [on, setOn] = useState(numberedNameOrder);
  return (
    <section className="settings-section">
      <h3 className="settings-heading">{T.NameOrderHeading}</h3>
      <label className="settings-check">
        <input
          type="checkbox"
          className="name-order-check"
          checked={on}
          onChange={(e) => {
            chooseNumberedNameOrder(e.target.checked, window.localStorage);
            setOn(e.target.checked);
            onChanged?.();
          }}
        />
        <span>{T.NameOrderLabel}</span>
      </label>
    </section>
  );
}

function GeneralTab(props: SettingsPanelProps) {
  return (
    <div className="settings-general">
      {props.parts.map((p) => p.Banner && <p.Banner key={p.id} />)}
      <About {...props} />
      <section className="settings-hints">
        {T.Hints.map((h) => (
          <p key={h}>{h}</p>
        ))}
      </section>
      <Appearance />
      <NameOrder onChanged={props.onNameOrderChanged} />
      {props.parts.map((p) => p.General && <p.General key={p.id} />)}
      <div className="settings-more">{T.MoreSoon}</div>
    </div>
  );
}

function ShortcutsTab() {
  return (
    <table className="shortcut-table">
      <tbody>
        {T.ShortcutRows.map(([key, text]) => (
          <tr key={key}>
            <td className="shortcut-key">
              <kbd>{key}</kbd>
            </td>
            <td className="shortcut-text">{text}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
