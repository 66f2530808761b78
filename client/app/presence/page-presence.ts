// Presence put together for the signed-in page: the address book and the
// colleague list of the contacts module, the phone's call displays, the ring
// groups' pickup code and the host bridge, handed to the core's presence and
// the extension panel's view model.
import type { DesktopBridge } from '../../core/desktop-bridge';
import type { DialRequest } from '../../core/frame/module-descriptor';
import type { LiveEventHub } from '../../core/live/live-events';
import { presenceApi, type ColleagueRecord } from '../../core/presence/api';
import { DEFAULT_PICKUP_CODE, ExtensionPanel } from '../../core/presence/extension-panel';
import { createFavouriteIds, type FavouriteIds } from '../../core/presence/favourites';
import { browserActivity, type ActivitySource } from '../../core/presence/own-presence';
import { Presence } from '../../core/presence/presence';
import type { ReadableStore } from '../../core/store';
import { colleagueList, contactsStore, resolveFavourites, type ContactEntry, type ContactsState } from '../../modules/contacts';
import { callManagerApi, type RingGroups } from '../../softphone/call-manager';
import type { PhoneObserver } from '../../softphone/call-screen/use-phone';

export interface PagePresenceDeps {
  bridge: Pick<DesktopBridge, 'setPresence'>;
  live: Pick<LiveEventHub, 'on'>;
  activity?: ActivitySource;
  colleagues?: ReadableStore<readonly ColleagueRecord[]>;
  setMyPresence?(state: string): Promise<unknown>;
}

/** One per main screen; start it with the screen, before the live channel's first snapshot. */
export function createPagePresence(deps: PagePresenceDeps): Presence {
  return new Presence({
    activity: deps.activity ?? browserActivity(window, document),
    live: deps.live,
    colleagues: deps.colleagues ?? colleagueList,
    sinks: {
      setMyPresence: deps.setMyPresence ?? ((s) => presenceApi.setMyPresence(s)),
      setHostPresence: (s) => deps.bridge.setPresence(s),
    },
  });
}

/** Keeps the presence's call displays in step with the phone's (incoming and active display). */
export function presenceObserver(presence: Pick<Presence, 'setCalls'>): PhoneObserver {
  return {
    changed({ screen }) {
      presence.setCalls({ incoming: !!screen.incoming, active: !!screen.active });
    },
  };
}

/** The address book's contact list, waking its readers only when the list itself changes. */
export function contactList(store: ReadableStore<ContactsState>): ReadableStore<readonly ContactEntry[]> {
  return {
    get: () => store.get().contacts,
    subscribe(listener) {
      let last = store.get().contacts;
      return store.subscribe((s) => {
        if (s.contacts === last) return;
        last = s.contacts;
        listener(last);
      });
    },
  };
}

/** The ring groups' pickup prefix, loaded once; "**" until it arrives or when the request fails. */
export function ringGroupPickupCode(load: () => Promise<RingGroups> = () => callManagerApi.myRingGroups()): { code(): string; load(): Promise<void> } {
  let code = DEFAULT_PICKUP_CODE;
  let loaded: Promise<void> | null = null;
  return {
    code: () => code,
    load() {
      loaded ??= load().then(
        (r) => {
          if (typeof r?.pickup_code === 'string' && r.pickup_code) code = r.pickup_code;
        },
        () => {
          loaded = null; // asked again on the next load
        },
      );
      return loaded;
    },
  };
}

export interface PanelModelDeps {
  presence: Pick<Presence, 'lines' | 'calls'>;
  /** The user's own extension as digits. */
  ownExtension: string;
  dial(target: DialRequest): void;
  /** Blind transfer of the running call (the phone's `transferTo`). */
  transfer(number: string): Promise<unknown> | void;
  transferFailed?(error: unknown): void;
  pickupCode?(): string;
  contacts?: ReadableStore<ContactsState>;
  colleagues?: ReadableStore<readonly ColleagueRecord[]>;
  favourites?: FavouriteIds;
}

export function createPanelModel(deps: PanelModelDeps): ExtensionPanel<ContactEntry> {
  return new ExtensionPanel<ContactEntry>({
    colleagues: deps.colleagues ?? colleagueList,
    lines: deps.presence.lines,
    contacts: contactList(deps.contacts ?? contactsStore),
    resolveFavourites: (ids, contacts) => resolveFavourites(ids, contacts),
    favourites: deps.favourites ?? createFavouriteIds(),
    calls: deps.presence.calls,
    ownExtension: deps.ownExtension,
    dial: deps.dial,
    transfer: deps.transfer,
    ...(deps.transferFailed ? { transferFailed: deps.transferFailed } : {}),
    ...(deps.pickupCode ? { pickupCode: deps.pickupCode } : {}),
  });
}
