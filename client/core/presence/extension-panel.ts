// The extension panel's view model (a busy lamp field with favourites): rows
// with their line states and tooltips, the favourites picker and edit mode,
// and what a click does: call, or during a call hand the call over (blind
// transfer); a ringing colleague's call can be picked up.
import type { DialRequest } from '../frame/module-descriptor';
import { createStore, type ReadableStore, type Store } from '../store';
import type { ColleagueRecord } from './api';
import { pickerMatches, type ContactId, type FavouriteContact, type FavouriteIds } from './favourites';
import { lineClass, lineLabel, type LineStates } from './line-states';
import type { CallDisplays } from './own-status';
import { PRESENCE_TEXTS as T } from './texts';

export const DEFAULT_PICKUP_CODE = '**';

export interface ExtensionPanelDeps<C extends FavouriteContact> {
  colleagues: ReadableStore<readonly ColleagueRecord[]>;
  lines: ReadableStore<LineStates>;
  /** The address book. */
  contacts: ReadableStore<readonly C[]>;
  /** The favourite contacts in the stored order; ids no longer in the address book are skipped. */
  resolveFavourites(ids: readonly ContactId[], contacts: readonly C[]): C[];
  favourites: FavouriteIds;
  calls: ReadableStore<CallDisplays>;
  /** The user's own extension as digits ("" when none). */
  ownExtension: string;
  dial(target: DialRequest): void;
  /** Blind transfer of the running call. */
  transfer(number: string): Promise<unknown> | void;
  /** A handover from the panel failed (the panel has no place to say so). */
  transferFailed?(error: unknown): void;
  /** The ring groups' pickup prefix; "**" when unknown. */
  pickupCode?(): string | null | undefined;
}

interface Row {
  key: string;
  name: string;
  /** The number or extension shown under the name. */
  number: string;
  state: string | null;
  /** The state's label, or "—". */
  label: string;
  className: string;
  tooltip: string;
}

export interface FavouriteRow extends Row {
  id: ContactId;
}

export interface ColleagueRow extends Row {
  ext: string;
  own: boolean;
  /** Set while the colleague's phone rings: the pickup button's title. */
  pickupTitle: string | null;
}

export interface PickerState {
  query: string;
  matches: FavouriteContact[];
}

export interface ExtensionPanelState {
  /** A call runs: clicks hand it over. */
  transferring: boolean;
  favourites: FavouriteRow[];
  colleagues: ColleagueRow[];
  editing: boolean;
  picker: PickerState | null;
}

const digits = (text: string | null | undefined) => (text ?? '').replace(/\D/g, '');

function row(key: string, name: string, number: string, state: string | null | undefined, transferring: boolean): Row {
  const label = lineLabel(state) ?? T.noState;
  return { key, name, number, state: state ?? null, label, className: lineClass(state), tooltip: T.tooltip(name, label, transferring) };
}

function firstNumber(c: FavouriteContact): { number: string; e164: string } {
  const t = c.tel[0];
  return { number: t?.number ?? '', e164: t?.e164 ?? '' };
}

export class ExtensionPanel<C extends FavouriteContact> {
  private readonly ui = createStore<{ editing: boolean; query: string | null }>({ editing: false, query: null });
  private readonly view: Store<ExtensionPanelState>;
  readonly state: ReadableStore<ExtensionPanelState>;

  constructor(private readonly deps: ExtensionPanelDeps<C>) {
    this.view = createStore(this.compute());
    this.state = this.view;
  }

  /** Follows the inputs until the returned function is called. */
  start(): () => void {
    const again = () => {
      const next = this.compute();
      // Edit mode ends with the last favourite; a new one does not bring it back.
      if (this.ui.get().editing && !next.editing) this.patchUi({ editing: false });
      else this.view.set(next);
    };
    const d = this.deps;
    const stops = [d.colleagues, d.lines, d.contacts, d.favourites, d.calls, this.ui].map((s: ReadableStore<unknown>) => s.subscribe(again));
    again();
    return () => stops.forEach((s) => s());
  }

  private compute(): ExtensionPanelState {
    const d = this.deps;
    const transferring = d.calls.get().active;
    const lines = d.lines.get();
    const at = (key: string | null | undefined) => (key && Object.hasOwn(lines, key) ? lines[key] : undefined);
    const ui = this.ui.get();
    const ids = d.favourites.get();
    const contacts = d.contacts.get();

    const favourites = d.resolveFavourites(ids, contacts).map((c): FavouriteRow => {
      const { number } = firstNumber(c);
      const state = at(String(c.id)) ?? at(c.ext) ?? at(number);
      return { ...row(`fav-${c.id}`, c.name, number, state, transferring), id: c.id };
    });

    const own = d.ownExtension;
    const isOwn = (c: ColleagueRecord) => !!own && (digits(c.display_extension) === own || digits(c.ext) === own);
    const list = d.colleagues.get();
    const ordered = [...list.filter(isOwn), ...list.filter((c) => !isOwn(c))];
    const colleagues = ordered.map((c): ColleagueRow => {
      const state = at(c.ext) ?? at(c.display_extension);
      const r = row(`ext-${c.id}`, c.name, c.display_extension || c.ext, state, transferring);
      const mine = isOwn(c);
      // The user's own ringing phone is answered, not picked up.
      return { ...r, ext: c.ext, own: mine, pickupTitle: state === 'ring' && !mine ? T.pickupTitle(c.name) : null };
    });

    return {
      transferring,
      favourites,
      colleagues,
      // Without favourites there is nothing to edit.
      editing: ui.editing && favourites.length > 0,
      picker: ui.query === null ? null : { query: ui.query, matches: pickerMatches(ui.query, contacts, ids) },
    };
  }

  private patchUi(p: Partial<{ editing: boolean; query: string | null }>): void {
    this.ui.set({ ...this.ui.get(), ...p });
  }

  openPicker(): void {
    this.patchUi({ query: '' });
  }

  setQuery(query: string): void {
    if (this.ui.get().query !== null) this.patchUi({ query });
  }

  closePicker(): void {
    this.patchUi({ query: null });
  }

  addFavourite(id: ContactId): void {
    this.deps.favourites.add(id);
    this.closePicker();
  }

  toggleEditing(): void {
    const editing = this.view.get().editing;
    if (editing || this.view.get().favourites.length > 0) this.patchUi({ editing: !editing });
  }

  removeFavourite(id: ContactId): void {
    this.deps.favourites.remove(id);
  }

  /** The favourite's contact, while it is a favourite in the address book. */
  favourite(id: ContactId): C | null {
    return this.deps.resolveFavourites(this.deps.favourites.get(), this.deps.contacts.get()).find((f) => String(f.id) === String(id)) ?? null;
  }

  /** What calling a favourite dials: the contact with all its numbers (several make the user choose). */
  favouriteDial(id: ContactId): DialRequest | null {
    const c = this.favourite(id);
    if (!c) return null;
    return {
      name: c.name,
      company: c.company ?? null,
      initials: c.initials ?? null,
      bg: c.bg ?? null,
      phones: c.tel.map((t) => ({ number: t.number, e164: t.e164 ?? null })),
    };
  }

  /** A click on a favourite: call the contact, or hand the running call to its first number. */
  activateFavourite(id: ContactId): void {
    const c = this.favourite(id);
    if (!c) return;
    if (this.deps.calls.get().active) {
      const { number, e164 } = firstNumber(c);
      this.handOver(e164 || number);
      return;
    }
    const target = this.favouriteDial(id);
    if (target) this.deps.dial(target);
  }

  /** A click on a colleague: call the extension, or hand the running call to it. */
  activateColleague(ext: string): void {
    const c = this.deps.colleagues.get().find((x) => x.ext === ext);
    if (!c) return;
    if (this.deps.calls.get().active) this.handOver(c.ext);
    else this.deps.dial({ name: c.name, number: c.ext });
  }

  /** Takes a ringing colleague's call: the pickup code and the extension's digits, or "*8" without digits. */
  pickup(ext: string): void {
    const n = digits(ext);
    const code = this.deps.pickupCode?.() || DEFAULT_PICKUP_CODE;
    this.deps.dial({ name: T.pickupName(n), number: n ? `${code}${n}` : '*8' });
  }

  private handOver(number: string): void {
    if (!number) return;
    const failed = (e: unknown) => this.deps.transferFailed?.(e);
    try {
      void Promise.resolve(this.deps.transfer(number)).catch(failed);
    } catch (e) {
      failed(e);
    }
  }
}
