// The registry: every feature module the main screen offers. A module joins
// the client with one line here; the frame reads this list and nothing else.
import type { ModuleDescriptor } from '../core/frame/module-descriptor';
import { contactsModule } from '../modules/contacts';

export const MODULES: readonly ModuleDescriptor[] = [contactsModule];
