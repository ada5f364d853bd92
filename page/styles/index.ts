/// The page's style sheet: the carried web fonts, the theme variables and
/// the layout classes.

// Noto Serif SC 400/600/700, split by Unicode range (made by make-font-css.mjs).
import "./fonts";
import "./first-frame";
