// The registry: every feature module the main screen offers. A module joins
// the client with one line here; the frame reads this list and nothing else.
import type { ModuleDescriptor } from '../core/frame/module-descriptor';
import type { CallWrapUp, PhoneSurface } from '../core/frame/phone-surface';
import { calendarModule } from '../modules/calendar';
import { camerasModule, createDoorCamera } from '../modules/cameras';
import { chatModule } from '../modules/chat';
import { contactsModule, contactsPhoneSurface } from '../modules/contacts';
import { dictationModule } from '../modules/dictation';
import { feedbackModule } from '../modules/feedback';
import { historyModule, historyWrapUp } from '../modules/history';
import { meetingsModule } from '../modules/meetings';
import { notificationsModule } from '../modules/notifications';
import { smartHomeModule } from '../modules/smart-home';
import { tasksModule } from '../modules/tasks';
import { voicemailModule } from '../modules/voicemail';

export const MODULES: readonly ModuleDescriptor[] = [historyModule, contactsModule, voicemailModule, camerasModule, notificationsModule, chatModule, calendarModule, tasksModule, meetingsModule, smartHomeModule, dictationModule, feedbackModule];

/** Who lends the phone its dial search, number choice, caller names and people. */
export const PHONE_SURFACE: PhoneSurface = contactsPhoneSurface;

/** Who takes over a recorded call when the recording stops. */
export const CALL_WRAP_UP: CallWrapUp = historyWrapUp;

/** Who shows a door station's camera and opens its door from a call card. */
export const DOOR_CAMERA = createDoorCamera;
