// The shape every feature module hands to the main screen's frame. A module
// describes its navigation entries, its lazily loaded view, its settings
// sections and what it runs while someone is signed in; the frame reads a
// list of these and knows no module by name. Adding a module is a folder and
// one line in the app's registry.
import type { ComponentType } from 'preact';
import type { SessionRecord } from '../api/session';
import type { DesktopBridge } from '../desktop-bridge';
import type { LiveEventHub, LiveEventMap, LiveEventType, TaskEvent } from '../live/live-events';
import type { ModuleGate } from '../session/module-gate';
import type { ReadableStore } from '../store';

/** Where navigation entries appear: the full layout's rail, the compact tab row, the mobile tab bar, the mobile "Mehr" list. */
export type NavPlace = 'rail' | 'tabs' | 'mobile' | 'more';

/** The settings dialog's rubrics, in their order. */
export const RUBRIC_IDS = ['einrichtung', 'telefonie', 'mitteilungen', 'umleitungen', 'rufnummer', 'ansicht', 'ueber'] as const;
export type RubricId = (typeof RUBRIC_IDS)[number];

export interface NavEntry {
  /** The entry's id, stored in the rail order and used to select it ("hist"). */
  id: string;
  label: string;
  /** Where the entry appears, with its rank there (lower ranks first). */
  places: Partial<Record<NavPlace, number>>;
  /** A different label in one place ("Verlauf" in the tab row). */
  labels?: Partial<Record<NavPlace, string>>;
  /** In the compact and mobile layouts the view opens as a sheet over the page, titled with the label, not in the pane. */
  sheet?: boolean;
}

/** Whom to call: a number, or a contact whose numbers the user chooses from. */
export interface DialRequest {
  number?: string | null;
  name?: string | null;
  company?: string | null;
  initials?: string | null;
  bg?: string | null;
  phones?: { number?: string | null; e164?: string | null }[] | null;
}

/** What the frame gives every module while a user is signed in. */
export interface ModuleContext {
  me: SessionRecord;
  gate: ModuleGate;
  bridge: DesktopBridge;
  live: LiveEventHub;
  /** Where chat and task events are re-dispatched ("orvo:chat", "orvo:task"). */
  pageEvents: EventTarget;
  /** Shows a navigation entry (of any module) in the centre pane. */
  navigate(id: string): void;
  /** Whether `navigate(id)` would show that entry now (offered in this layout and available to the user). */
  canOpen?(id: string): boolean;
  /** Opens the settings dialog, at a rubric when given. */
  openSettings(rubric?: RubricId | 'handy'): void;
  /** Dials through the page's phone, with the line and switches the user set there. */
  dial(target: DialRequest): void;
}

export type LiveHandlers = { [T in LiveEventType]?: (event: LiveEventMap[T]) => void } & {
  /** Every event whose type begins with "task.". */
  task?: (event: TaskEvent) => void;
  /** The live channel is open again after a loss: reload what events would have changed. */
  reopen?: () => void;
};

/** What a module runs from sign-in to sign-out (counters, loaders, availability checks). */
export interface ModuleRuntime {
  /** The badge counter per navigation entry id; null or 0 shows no badge. */
  badges?: Readonly<Record<string, ReadableStore<number | null>>>;
  /** For modules that find out themselves whether the company has them: undefined while unknown. */
  available?: ReadableStore<boolean | undefined>;
  live?: LiveHandlers;
  stop?(): void;
}

/** Loads a component on first use; each module's view is a chunk of its own. */
export type LazyComponent<P> = () => Promise<ComponentType<P>>;

export interface ModuleViewProps {
  ctx: ModuleContext;
  /** The selected entry, for modules that fill more than one ("dash" and "hist"). */
  entry: string;
  runtime: ModuleRuntime;
}

export interface SettingsSection {
  rubric: RubricId;
  /** Rank inside the rubric (lower first); the frame's own sections use multiples of 100. */
  order: number;
  /** `mobile`: shown in the mobile layout's settings sheet (on the device itself), not the settings dialog. */
  section: LazyComponent<{ ctx: ModuleContext; runtime: ModuleRuntime; mobile: boolean }>;
  /** Rank in the mobile layout's settings sheet, for sections shown there too (the frame's own use multiples of 100). */
  mobile?: number;
}

/** A block of the compact layout's "Telefon" tab, below the dial field and the favourites ("Zuletzt"). */
export interface PhoneTabSection {
  /** Rank among the tab's blocks (lower first). */
  order: number;
  section: LazyComponent<{ ctx: ModuleContext; runtime: ModuleRuntime }>;
}

/** Where a module tool was pressed: the window layout and the entry shown then. */
export interface ToolPlace {
  layout: 'full' | 'compact' | 'mobile';
  entry: string | null;
}

/** A button among the frame's tools (rail, compact top bar, mobile "Mehr") that opens something of the module over the page. */
export interface ModuleTool {
  label: string;
  /** The longer name the button carries as its title. */
  title?: string;
  /** Runs when the button is pressed, before the overlay opens; the button is disabled until it settles. */
  prepare?(): Promise<unknown>;
  overlay: LazyComponent<{ ctx: ModuleContext; prepared: unknown; place: ToolPlace; onClose(): void }>;
}

export interface ModuleDescriptor {
  /** The module's folder name. */
  name: string;
  /** The service's module id that must be enabled for the company (the module gate). */
  gate?: string;
  /**
   * For modules whose runtime reports `available`: "until-refused" shows the
   * entries until the module says no, "once-confirmed" hides them until it says yes.
   */
  availability?: 'until-refused' | 'once-confirmed';
  nav: readonly NavEntry[];
  view?: LazyComponent<ModuleViewProps>;
  settings?: readonly SettingsSection[];
  phoneTab?: readonly PhoneTabSection[];
  start?(ctx: ModuleContext): ModuleRuntime;
  tool?: ModuleTool;
}
