// The dial field's switches and the mobile dial pad: what the main screen wires.
// DialPad pulls in the number formatter on first render; load it as its own chunk.
export { anonSwitch, anonTitle, CLIR_NEXT_KEY, createAnonSwitch, type AnonSwitch } from './anon-switch';
export { AnonButton, type AnonButtonProps } from './AnonButton';
export { createLineSelection, fetchLines, LINE_NEXT_KEY, offersStandard, type LineSelection, type LineState, type OutgoingLine } from './lines';
export { LineSelect, type LineSelectProps } from './LineSelect';
export { type Colleague, type PadDial } from './dial-pad';
export { DIALING_TEXTS } from './texts';
export const loadDialPad = () => import('./DialPad');
