// The favourites of the compact layout's phone tab as round avatars. The
// extension panel's model keeps the favourites, the picker and the edit mode,
// so adding or removing here shows there too. A click opens the contact, a
// double click calls: the click waits a double-click's time before it opens,
// so that a call never opens the contact as well.
import { useEffect, useId, useRef } from 'preact/hooks';
import { Avatar } from '../../core/components/Avatar';
import type { DialRequest } from '../../core/frame/module-descriptor';
import type { ExtensionPanel as PanelModel, FavouriteRow } from '../../core/presence/extension-panel';
import { FavouritesHead } from './FavouritesHead';
import type { FavouriteContact } from '../../core/presence/favourites';
import { PRESENCE_TEXTS as T } from '../../core/presence/texts';
import { useStore } from '../../core/store';
import './presence.css';

/** How long a click waits for a second one before it opens the contact. */
export const DOUBLE_CLICK_MS = 300;
const AVATAR_SIZE = 44;

export const FAVOURITE_AVATAR_TEXTS = {
  /** The avatar's title: who, the line state, and how to call without a mouse. */
  title: (name: string, state: string) => `${name} — ${state} · Klick öffnet den Kontakt, Doppelklick oder Umschalt+Enter ruft an`,
} as const;

export interface FavouriteAvatarsProps<C extends FavouriteContact> {
  model: PanelModel<C>;
  onOpen(contact: C): void;
  onDial(target: DialRequest): void;
}


export function FavouriteAvatars<C extends FavouriteContact>({ model, onOpen, onDial }: FavouriteAvatarsProps<C>) {
  useEffect(() => model.start(), [model]);
  const s = useStore(model.state);
  const id = useId();
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stopPending = () => {
    if (pending.current === null) return;
    clearTimeout(pending.current);
    pending.current = null;
  };
  // A contact must not open after the tab is gone.
  useEffect(() => stopPending, []);

  const open = (row: FavouriteRow) => {
    const contact = model.favourite(row.id);
    if (contact) onOpen(contact);
  };
  const dial = (row: FavouriteRow) => {
    stopPending();
    const target = model.favouriteDial(row.id);
    if (target) onDial(target);
  };
  const click = (row: FavouriteRow, e: MouseEvent) => {
    // A click from the keyboard (Enter, Space) has no second click to wait for.
    if (e.detail === 0) return open(row);
    if (e.detail >= 2) return dial(row);
    stopPending();
    pending.current = setTimeout(() => {
      pending.current = null;
      open(row);
    }, DOUBLE_CLICK_MS);
  };

  return (
    <section class="fav-avatars" aria-labelledby={`${id}-fav`}>
      <FavouritesHead model={model} state={s} headingId={`${id}-fav`} />
      {s.favourites.length === 0 ? (
        <p class="ext-empty">{T.noFavourites}</p>
      ) : (
        <ul class="fav-grid">
          {s.favourites.map((r) => {
            const contact = model.favourite(r.id) as (C & { photo?: string | null }) | null;
            return (
              <li key={r.key} class="fav-item">
                <button
                  type="button"
                  class="ext-row fav-face"
                  title={FAVOURITE_AVATAR_TEXTS.title(r.name, r.label)}
                  aria-keyshortcuts="Shift+Enter"
                  onClick={(e) => click(r, e)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' && e.shiftKey) {
                      e.preventDefault();
                      dial(r);
                    }
                  }}
                >
                  <Avatar name={r.name} colourKey={r.id} photo={contact?.photo ?? null} size={AVATAR_SIZE} />
                  <span class="fav-name">{r.name}</span>
                </button>
                <span class={`pres-dot fav-dot ${r.className}`} aria-hidden="true" />
                {s.editing ? (
                  <button type="button" class="ext-tool fav-remove" title={T.removeFavourite} aria-label={`${T.removeFavourite}: ${r.name}`} onClick={() => model.removeFavourite(r.id)}>
                    ×
                  </button>
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
