/// The page's style sheet: the carried web fonts, the theme variables and
/// the layout classes.

// Noto Serif SC 400/600/700, split by Unicode range (made by make-font-css.mjs).
import "./noto-serif-sc.css";
import "./themes.css";
import "./layout.css";
import "./settings.css";
