import { describe, expect, it } from 'vitest';
import { levelText, levelTone, timeText } from './notice-format';

describe('levels', () => {
  it.each([
    [undefined, 'Information', 'info'],
    ['', 'Information', 'info'],
    ['INFO', 'Information', 'info'],
    ['warn', 'Warnung', 'warn'],
    ['Warning', 'Warnung', 'warn'],
    ['alarm', 'Alarm', 'alarm'],
    ['CRITICAL', 'Alarm', 'alarm'],
    ['error', 'Störung', 'error'],
    ['Debug', 'debug', 'other'],
    ['constructor', 'constructor', 'other'],
  ])('%s → %s', (level, text, tone) => {
    expect(levelText(level)).toBe(text);
    expect(levelTone(level)).toBe(tone);
  });
});

describe('time texts', () => {
  // 17.12.2026 15:00 in Berlin (winter: UTC+1).
  const now = Date.parse('2026-12-17T14:00:00Z');
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString().slice(0, 19).replace('T', ' ');
  it.each([
    ['in the future', ago(-30), 'gerade eben'],
    ['44 s', ago(44), 'gerade eben'],
    ['45 s', ago(45), 'vor 1 Min'],
    ['59 min 29 s', ago(3569), 'vor 59 Min'],
    ['1 h 29 min', ago(5340), 'vor 1 Std'],
    ['5 h 59 min', ago(21_540), 'vor 6 Std'],
    ['6 h today', ago(21_600), 'Heute 09:00'],
    ['yesterday', '2026-12-16 22:59:00', 'Gestern 23:59'],
    ['two days ago', '2026-12-15 07:05:00', '15.12.2026 08:05'],
    ['unreadable', 'bald', ''],
  ])('%s', (_name, at, text) => {
    expect(timeText(at, now)).toBe(text);
  });

  it('an hour just after midnight is "vor … Min" though the notice is from yesterday', () => {
    const justAfter = Date.parse('2026-12-16T23:10:00Z'); // 00:10 in Berlin
    expect(timeText('2026-12-16 22:50:00', justAfter)).toBe('vor 20 Min');
    expect(timeText('2026-12-16 21:00:00', justAfter)).toBe('Gestern 22:00');
  });
});
