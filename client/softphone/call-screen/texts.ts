// What the phone's error banner says.
export const CALL_TEXTS = {
  dismissBanner: 'OK',
} as const;
