import { describe, expect, it } from 'vitest';
import { noticeTarget } from './targets';

const OWN = 'https://app.tavrin.test';

describe('notice targets', () => {
  it.each([
    ['own origin, fragment path', `${OWN}/#/kalender/2026`, 'cal'],
    ['another origin, same fragment', 'https://evil.test/#/kalender/2026', null],
    ['own origin, plain path', `${OWN}/Kameras/3`, 'cams'],
    ['another scheme of the own host', 'http://app.tavrin.test/#/kalender', null],
    ['exact prefix', '/tasks', 'task'],
    ['prefix with a sub-path', '/tasks/17', 'task'],
    ['prefix as part of a longer word', '/tasksx', null],
    ['fragment without slash', '#kalender', 'cal'],
    ['slash-fragment', '/#/chat/5', 'chat'],
    ['upper case', '/MAILBOX', 'mail'],
    ['each alias', '/geraete/heizung', 'sh'],
    ['phone calls', '/phone', 'hist'],
    ['notices themselves', '/meldungen', 'meld'],
    ['unknown path', '/wiki', null],
    ['relative word', 'kalender', null],
    ['unparsable', 'http://', null],
    ['data address', 'data:text/plain,/tasks', null],
    ['none', null, null],
    ['empty', '', null],
  ])('%s: %s → %s', (_name, url, target) => {
    expect(noticeTarget(url, OWN)).toBe(target);
  });
});
