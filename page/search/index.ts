export { SearchPanel } from "./SearchPanel";
export { searchFeature, searchView, type SearchView } from "./feature";
