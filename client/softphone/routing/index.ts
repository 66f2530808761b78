// What other parts of the client may use of this part of the softphone: the
// service's routing operations, routing for a main screen, and the settings
// sections, each loaded on first use.
import type { ComponentType } from 'preact';
import type { ClipSettingsProps } from './ClipSettings';
import type { ForwardSettingsProps } from './ForwardSettings';
import type { RecordingNoticeProps } from './RecordingNotice';

export { callRoutingApi } from './api';
export type * from './api';
export { createRouting, type Routing, type RoutingDeps } from './routing';

export const loadForwardSettings = (): Promise<ComponentType<ForwardSettingsProps>> => import('./ForwardSettings').then((m) => m.ForwardSettings);
export const loadClipSettings = (): Promise<ComponentType<ClipSettingsProps>> => import('./ClipSettings').then((m) => m.ClipSettings);
export const loadRecordingNotice = (): Promise<ComponentType<RecordingNoticeProps>> => import('./RecordingNotice').then((m) => m.RecordingNotice);
