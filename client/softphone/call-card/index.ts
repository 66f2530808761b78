// The call card for the call manager panel and the bubble, and the mobile
// layout's call screen: what the main screen wires.
export { CallCard, Keypad, KEYPAD_KEYS, type CallCardProps, type DoorCamera, type SummarySlotOptions } from './CallCard';
export { MobileCallScreen, type MobileCallScreenProps } from './MobileCallScreen';
export { callName, cardKind, heldPartner, statusText, minutesSeconds, type CallCardOps, type CardKind } from './call-card';
export { consultationPair } from './mobile-call';
export { CARD_TEXTS } from './texts';
