/// The carried web font, Noto Serif SC 400/600/700, split by Unicode range
/// (made by make-font-css.mjs). Loaded after the first frame (see main.tsx).
import "./noto-serif-sc.css";
