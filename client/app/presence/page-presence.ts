// Presence put together for the signed-in page: the people of the phone
// surface (colleagues, contacts for favourites), the phone's call displays,
// the ring groups' pickup code and the host bridge, handed to the core's
// presence and the extension panel's view model.
import type { DesktopBridge } from '../../core/desktop-bridge';
import type { DialRequest } from '../../core/frame/module-descriptor';
import type { PeopleDirectory } from '../../core/frame/phone-surface';
import type { LiveEventHub } from '../../core/live/live-events';
import { presenceApi, type ColleagueRecord } from '../../core/presence/api';
import { DEFAULT_PICKUP_CODE, ExtensionPanel } from '../../core/presence/extension-panel';
import { createFavouriteIds, type FavouriteContact, type FavouriteIds } from '../../core/presence/favourites';
import { browserActivity, type ActivitySource } from '../../core/presence/own-presence';
import { Presence } from '../../core/presence/presence';
import type { ReadableStore } from '../../core/store';
import { callManagerApi, type RingGroups } from '../../softphone/call-manager';
import type { PhoneObserver } from '../../softphone/call-screen/use-phone';

export interface PagePresenceDeps {
  bridge: Pick<DesktopBridge, 'setPresence'>;
  live: Pick<LiveEventHub, 'on'>;
  activity?: ActivitySource;
  colleagues: ReadableStore<readonly ColleagueRecord[]>;
  setMyPresence?(state: string): Promise<unknown>;
}

/** One per main screen; start it with the screen, before the live channel's first snapshot. */
export function createPagePresence(deps: PagePresenceDeps): Presence {
  return new Presence({
    activity: deps.activity ?? browserActivity(window, document),
    live: deps.live,
    colleagues: deps.colleagues,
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

export interface PanelModelDeps<C extends FavouriteContact> {
  presence: Pick<Presence, 'lines' | 'calls'>;
  /** The user's own extension as digits. */
  ownExtension: string;
  dial(target: DialRequest): void;
  /** Blind transfer of the running call (the phone's `transferTo`). */
  transfer(number: string): Promise<unknown> | void;
  transferFailed?(error: unknown): void;
  pickupCode?(): string;
  people: PeopleDirectory<C>;
  favourites?: FavouriteIds;
}

export function createPanelModel<C extends FavouriteContact>(deps: PanelModelDeps<C>): ExtensionPanel<C> {
  return new ExtensionPanel<C>({
    colleagues: deps.people.colleagues,
    lines: deps.presence.lines,
    contacts: deps.people.contacts,
    resolveFavourites: (ids, contacts) => deps.people.resolveFavourites(ids, contacts),
    favourites: deps.favourites ?? createFavouriteIds(),
    calls: deps.presence.calls,
    ownExtension: deps.ownExtension,
    dial: deps.dial,
    transfer: deps.transfer,
    ...(deps.transferFailed ? { transferFailed: deps.transferFailed } : {}),
    ...(deps.pickupCode ? { pickupCode: deps.pickupCode } : {}),
  });
}
