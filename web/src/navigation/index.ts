// The navigation area: the sidebar, the home and welcome screens, the add-project dialog and the
// command palette.

export { Sidebar } from "./sidebar/Sidebar";
export { ChatHome } from "./home/ChatHome";
export { ImageHome } from "./home/ImageHome";
export { ProjectHome } from "./home/ProjectHome";
export { WelcomeScreen } from "./home/WelcomeScreen";
export { AddProjectDialog } from "./add/AddProjectDialog";
export { CommandPalette } from "./palette/CommandPalette";
export { NavigationOverlays } from "./NavigationOverlays";
