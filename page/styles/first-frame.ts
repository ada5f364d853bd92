/// The style sheet the window's first frame needs: the theme variables and
/// the layout classes. The web fonts follow it (fonts.ts, see main.tsx).
import "./themes.css";
import "./layout.css";
import "./settings.css";
