// Call integrations: the global call API, the desktop host glue, the
// incoming-call notification and its setting.
export {
  INERT_CALL_STATE,
  callStateOf,
  installCallApi,
  type CallApi,
  type CallApiHandle,
  type CallApiTarget,
  type CallApiWindow,
  type CallDisplayLike,
  type CallState,
  type CallStateListener,
  type GlobalCallState,
  type SoftphoneSummaryLike,
} from './call-api';
export { GLUE_TICK_MS, headsetStateOf, startDesktopGlue, type DesktopGlueOptions, type HeadsetState } from './desktop-glue';
export {
  IncomingCallNotifier,
  NOTIFY_CALLS_KEY,
  NOTIFY_GUARD_MS,
  browserNotifications,
  checkNotificationPermission,
  incomingCallBody,
  ringingCallKey,
  type IncomingCallNotifierOptions,
  type IncomingNotificationOptions,
  type NotificationFacility,
  type NotificationLike,
  type NotificationSource,
  type PermissionOutcome,
  type RingingCall,
} from './call-notify';
export { NotificationsPointer, NotifySettingsSection, type NotificationsPointerProps, type NotifySettingsSectionProps } from './NotifySettingsSection';
export { NOTIFY_TEXTS } from './texts';
