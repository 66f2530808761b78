// What other parts of the client may use of this part of the softphone: the
// call board and the panel's model, the head for the top bar, the clock the
// call cards share, and the panel and the settings section, each loaded on
// first use.
import type { ComponentType } from 'preact';
import type { CallManagerPanelProps } from './CallManagerPanel';
import type { ScopeSettingsProps } from './ScopeSettings';

export { callManagerApi } from './api';
export type * from './api';
export { createCallBoard, type BoardEntry, type CallBoard, type CallBoardStore } from './board';
export {
  createCallManager,
  pickupTarget,
  type CallManager,
  type CallManagerDeps,
  type CallManagerItem,
  type CallManagerState,
  type PickupTarget,
  type TweakStore,
} from './call-manager';
export { CallManagerHead, type CallManagerHeadProps, type HeadCallActions } from './CallManagerHead';
export { formatRunningTime, useSecondClock } from './clock';
export type { CallManagerPanelProps, CallSlotOptions } from './CallManagerPanel';
export type { ScopeSettingsProps } from './ScopeSettings';

export const loadCallManagerPanel = (): Promise<ComponentType<CallManagerPanelProps>> => import('./CallManagerPanel').then((m) => m.CallManagerPanel);
export const loadScopeSettings = (): Promise<ComponentType<ScopeSettingsProps>> => import('./ScopeSettings').then((m) => m.ScopeSettings);
