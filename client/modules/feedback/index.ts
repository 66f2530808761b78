// What other parts of the client may use of this module, and its descriptor:
// no navigation entry, a tool button instead that takes the picture of the
// window first and then opens the report dialog.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { takePagePicture } from './page-picture';
import { FEEDBACK_TEXTS } from './texts';

export { feedbackApi } from './api';
export type * from './api';

export const feedbackModule: ModuleDescriptor = {
  name: 'feedback',
  nav: [],
  tool: {
    label: FEEDBACK_TEXTS.button,
    title: FEEDBACK_TEXTS.buttonTitle,
    prepare: takePagePicture,
    overlay: () => import('./FeedbackOverlay').then((m) => m.FeedbackOverlay),
  },
};
