// The favourites' heading with "Favorit hinzufügen" and "Favoriten bearbeiten"
// and the picker of contacts to add: the same in the extension panel and on
// the compact phone tab, both on the extension panel's model.
import { useEffect, useRef } from 'preact/hooks';
import type { ExtensionPanel as PanelModel, ExtensionPanelState } from '../../core/presence/extension-panel';
import type { FavouriteContact } from '../../core/presence/favourites';
import { PRESENCE_TEXTS as T } from '../../core/presence/texts';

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
