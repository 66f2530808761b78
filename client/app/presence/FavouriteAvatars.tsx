// The favourites of the compact layout's phone tab as round avatars. The
// extension panel's model keeps the favourites, the picker and the edit mode,
// so adding or removing here shows there too. A click opens the contact, a
// double click calls: the click waits a double-click's time before it opens,
// so that a call never opens the contact as well.
import { useEffect, useId, useRef } from 'preact/hooks';
import { Avatar } from '../../core/components/Avatar';
import type { DialRequest } from '../../core/frame/module-descriptor';
import type { ExtensionPanel as PanelModel, ExtensionPanelState, FavouriteRow } from '../../core/presence/extension-panel';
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

/** The picker of contacts to add ("Favorit hinzufügen"): search, matches, Escape closes. */
export function FavouritePicker<C extends FavouriteContact>({ model, query, matches }: { model: PanelModel<C>; query: string; matches: readonly FavouriteContact[] }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  return (
    <div
      class="fav-picker"
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          model.closePicker();
        }
      }}
    >
      <input
        ref={input}
        type="search"
        class="fav-search"
        placeholder={T.searchPlaceholder}
        aria-label={T.searchPlaceholder}
        value={query}
        onInput={(e) => model.setQuery(e.currentTarget.value)}
      />
      {matches.length === 0 ? (
        <p class="ext-empty">{T.noMatches}</p>
      ) : (
        <ul class="fav-matches">
          {matches.map((c) => (
            <li key={c.id}>
              <button type="button" class="fav-match" onClick={() => model.addFavourite(c.id)}>
                <span class="ext-name">{c.name}</span>
                <span class="ext-number">{[c.company, c.tel[0]?.number].filter(Boolean).join(' · ')}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/**
 * "Favoriten" with "Favorit hinzufügen" and "Favoriten bearbeiten", and the
 * picker below while it is open: the same wherever the favourites are shown.
 */
export function FavouritesHead<C extends FavouriteContact>({ model, state: s, headingId }: { model: PanelModel<C>; state: ExtensionPanelState; headingId: string }) {
  return (
    <>
      <div class="ext-heading">
        <h2 id={headingId}>{T.favourites}</h2>
        <button
          type="button"
          class="ext-tool"
          title={T.addFavourite}
          aria-label={T.addFavourite}
          aria-expanded={s.picker !== null}
          onClick={() => (s.picker ? model.closePicker() : model.openPicker())}
        >
          +
        </button>
        <button
          type="button"
          class="ext-tool"
          title={T.editFavourites}
          aria-label={T.editFavourites}
          aria-pressed={s.editing}
          disabled={s.favourites.length === 0}
          onClick={() => model.toggleEditing()}
        >
          ✎
        </button>
      </div>
      {s.picker ? <FavouritePicker model={model} query={s.picker.query} matches={s.picker.matches} /> : null}
    </>
  );
}

const GRID = { display: 'flex', flexWrap: 'wrap', gap: '10px', margin: 0, padding: '4px 0', listStyle: 'none' } as const;
const ITEM = { position: 'relative', display: 'flex', flexDirection: 'column', alignItems: 'center', width: '64px' } as const;
const FACE = { display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '4px', padding: '4px', border: 0, borderRadius: '10px', background: 'none', color: 'inherit', font: 'inherit', cursor: 'pointer' } as const;
const NAME = { maxWidth: '60px', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontSize: '12px' } as const;
const DOT = { position: 'absolute', top: '36px', left: '40px', width: '10px', height: '10px', borderRadius: '50%', border: '2px solid var(--bg)' } as const;
const REMOVE = { position: 'absolute', top: 0, right: 0, minWidth: '20px', height: '20px', padding: 0 } as const;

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
        <ul style={GRID}>
          {s.favourites.map((r) => {
            const contact = model.favourite(r.id) as (C & { photo?: string | null }) | null;
            return (
              <li key={r.key} style={ITEM}>
                <button
                  type="button"
                  class="ext-row"
                  style={FACE}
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
                  <span style={NAME}>{r.name}</span>
                </button>
                <span class={`pres-dot ${r.className}`} style={DOT} aria-hidden="true" />
                {s.editing ? (
                  <button type="button" class="ext-tool" style={REMOVE} title={T.removeFavourite} aria-label={`${T.removeFavourite}: ${r.name}`} onClick={() => model.removeFavourite(r.id)}>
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
