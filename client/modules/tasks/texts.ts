// The German text the first chunk carries: the navigation label. The view's
// texts are in view-texts.ts, so that they travel with the view.
export const NAV_LABEL = 'Aufgaben';
