export { SearchPanel } from "./SearchPanel";
export { searchFor, type SearchView } from "./shell-wiring";
