import { describe, expect, it } from 'vitest';
import { GREETING_TEXTS, suggestedText } from './view-texts';

const S = 'Bitte hinterlassen Sie nach dem Signalton Ihren Namen und Ihre Rufnummer, Sie erhalten schnellstmöglich einen Rückruf.';

describe('suggested greeting texts', () => {
  it.each([
    ['unavail', '  Anna Roth ', `Guten Tag, Sie haben versucht, Anna Roth zu erreichen. Im Moment ist das leider nicht möglich. ${S}`],
    ['busy', 'Anna Roth', `Guten Tag, Sie haben versucht, Anna Roth zu erreichen. Die Leitung ist gerade besetzt. ${S}`],
    [
      'tempunavail',
      'Anna Roth',
      'Guten Tag, Sie haben versucht, Anna Roth zu erreichen. Anna Roth ist vorübergehend nicht im Haus. Bitte hinterlassen Sie nach dem Signalton Ihren Namen und Ihre Rufnummer, Sie erhalten einen Rückruf, sobald es wieder möglich ist.',
    ],
    ['unavail', '   ', `Guten Tag, Sie haben versucht, uns zu erreichen. Im Moment ist das leider nicht möglich. ${S}`],
    ['tempunavail', null, 'Guten Tag, Sie haben versucht, uns zu erreichen. uns ist vorübergehend nicht im Haus. Bitte hinterlassen Sie nach dem Signalton Ihren Namen und Ihre Rufnummer, Sie erhalten einen Rückruf, sobald es wieder möglich ist.'],
  ])('%s for %j', (slot, name, text) => {
    expect(suggestedText(slot, name)).toBe(text);
  });

  it('placeholder names the user, with an ellipsis while unknown', () => {
    expect(GREETING_TEXTS.placeholder('Anna Roth')).toBe('„Guten Tag, Sie haben versucht, Anna Roth zu erreichen. …" — die Stimme spricht in deinem Namen, also in der dritten Person.');
    expect(GREETING_TEXTS.placeholder(null)).toContain('versucht, … zu erreichen');
  });
});
