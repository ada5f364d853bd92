/// The features of the page, in order: the order of their title-bar status,
/// of their settings parts and of the moments they hear the core's events.
/// Tabs are placed by their own order. A feature is one folder and one line
/// here (docs/architecture.md, "How to add a feature").
///
/// Each feature's first view (its tabs, the side panel's cards, the title
/// bar's status) loads with the page shell; its dialogs and overlays (the
/// graph, search, the find bar, history, settings, palette, export, the selection
/// toolbar) load the first time they are drawn. Whether they are open lives
/// in the core or the feature, so an action taken before their code has
/// arrived is kept and shows as soon as it has.

import { reviewsFeature } from "../ai/feature";
import { copilotFeature } from "../ai/copilot/feature";
import { convertFeature } from "../convert/feature";
import { dailyFeature } from "../daily/feature";
import { exportFeature } from "../export/feature";
import { findFeature } from "../find/feature";
import { historyFeature } from "../history/feature";
import { journalFeature } from "../journal/feature";
import { linksFeature } from "../links/feature";
import { materialsFeature } from "../materials/feature";
import { searchFeature } from "../search/feature";
import { settingsFeature } from "../settings/feature";
import { updateFeature } from "../update/feature";
import { wordCountFeature } from "../wordcount/feature";
import type { Feature } from "./contract";

export const features: readonly Feature[] = [
  materialsFeature,
  linksFeature,
  journalFeature,
  reviewsFeature,
  copilotFeature,
  wordCountFeature,
  dailyFeature,
  convertFeature,
  historyFeature,
  exportFeature,
  searchFeature,
  findFeature,
  updateFeature,
  settingsFeature,
];
