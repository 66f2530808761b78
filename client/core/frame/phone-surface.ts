// What the main screen's phone borrows from the address book: the dial field
// that searches people, the choice between a contact's numbers, the names of
// callers, a way from a call card to the caller's record, and the people the
// extension panel lists. The frame knows these shapes only; the registry says
// which module fills them, so the page can swap or lack the address book
// without the frame knowing its name.
import type { ComponentChildren, ComponentType } from 'preact';
import type { ColleagueRecord } from '../presence/api';
import type { ContactId, FavouriteContact } from '../presence/favourites';
import type { ReadableStore } from '../store';
import type { DialRequest, LazyComponent } from './module-descriptor';

export interface DialFieldProps {
  label: string;
  onDial(target: DialRequest): void;
  /** The call button, placed inside the field's row. */
  children?: ComponentChildren;
}

/** One of a contact's numbers as the phone hands them to the choice. */
export interface NumberOption {
  label?: string | null;
  number?: string | null;
  e164?: string | null;
}

export interface NumberChoiceProps<P extends NumberOption = NumberOption> {
  name?: string | null;
  choices: readonly P[];
  onChoose(choice: P): void;
  onCancel(): void;
}

/**
 * A call card's extras. What they open is handed to `openSheet`, so that the
 * page keeps it past the call: a caller who hangs up while the record is being
 * filled in must not take the input along.
 */
export interface CallExtrasProps {
  number: string;
  /** The name the card shows for the far end. */
  name: string;
  openSheet(request: unknown): void;
}

/** The caller's context in a few lines on a call card ("voll" in the large window, "kurz" in the bubble). */
export interface CallerSummaryProps {
  phone: string;
  variant: 'voll' | 'kurz';
  ringing?: boolean;
  /** The large window: open the caller's dossier. */
  onOpen?(): void;
  /** The bubble: show the large window, whose card then opens the dossier. */
  onOpenLarge?(): void;
}

export interface DossierProps {
  phone: string;
  /** The call's name, used when the address book names nobody. */
  name?: string | null;
  onClose(): void;
}

export interface CallSheetProps {
  /** What the extras handed to `openSheet`. */
  request: unknown;
  dial(target: DialRequest): void;
  openExternal(url: string): void;
  onClose(): void;
}

/** The address book's load state, for the frame's error banner. */
export interface AddressBookStatus extends ReadableStore<{ error: string | null }> {
  reload(): Promise<void>;
}

/** The people the extension panel shows: colleagues with extensions, and contacts for favourites. */
export interface PeopleDirectory<C extends FavouriteContact = FavouriteContact> {
  colleagues: ReadableStore<readonly ColleagueRecord[]>;
  contacts: ReadableStore<readonly C[]>;
  /** The favourite contacts in the stored order; ids no longer known are skipped. */
  resolveFavourites(ids: readonly ContactId[], contacts: readonly C[]): C[];
}

export interface PhoneSurface {
  DialField: ComponentType<DialFieldProps>;
  NumberChoice: ComponentType<NumberChoiceProps>;
  /** Names a far end by its number ("" when unknown); re-renders its user when a name is learned. */
  useCallerName(): (number: string) => string;
  CallExtras?: ComponentType<CallExtrasProps>;
  /** The sheet the extras open, loaded on first use. */
  callSheet?: LazyComponent<CallSheetProps>;
  addressBook?: AddressBookStatus;
  people: PeopleDirectory;
  CallerSummary?: ComponentType<CallerSummaryProps>;
  /** The caller's dossier; loaded on first use. */
  Dossier?: ComponentType<DossierProps>;
  /** What `callSheet` is opened with to show a contact of the people directory (a favourite). */
  contactSheet?(contact: FavouriteContact): unknown;
  /** Whether the bubble asked the large window to open this number's dossier; asking clears it. */
  takeDossierToOpen?(phone: string): boolean;
}

/** A call the page recorded, as the recorder hands it over when it stops. */
export interface RecordedCall {
  /** The WAV file; null when no sample was recorded. */
  wav: Blob | null;
  record: { interaction_uuid: string; started_at: string; direction: 'in' | 'out' };
  number: string;
  /** The call timer's seconds when the recording stopped. */
  seconds: number;
  name?: string | null;
}

/**
 * What follows a recorded call (upload, then the user's choice of note or
 * transcript). `start` begins it; what it returns is the panel's to show, so
 * the frame keeps the panel without knowing what is in it.
 */
export interface CallWrapUp {
  start(call: RecordedCall): unknown;
  panel: LazyComponent<{ wrapUp: unknown; onClose(): void }>;
}
