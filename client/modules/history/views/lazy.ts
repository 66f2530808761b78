// The history's views as loaders, each a chunk of its own.
export const loadHistoryView = () => import('./HistoryView').then((m) => m.HistoryView);
export const loadWrapUpPanel = () => import('./WrapUpPanel').then((m) => m.WrapUpPanel);
export const loadRecentCalls = () => import('./RecentCalls').then((m) => m.RecentCalls);
