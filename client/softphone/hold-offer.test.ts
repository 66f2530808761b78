import { describe, expect, it } from 'vitest';
import { holdOffer } from './hold-offer';

const sdp = (...lines: string[]) => lines.join('\r\n') + '\r\n';
const head = ['v=0', 'o=- 1 2 IN IP4 127.0.0.1', 's=-', 't=0 0'];

describe('hold offer', () => {
  it.each([
    [
      'sendrecv becomes sendonly',
      sdp(...head, 'm=audio 9 UDP/TLS/RTP/SAVPF 111', 'a=rtpmap:111 opus/48000/2', 'a=sendrecv'),
      sdp(...head, 'm=audio 9 UDP/TLS/RTP/SAVPF 111', 'a=rtpmap:111 opus/48000/2', 'a=sendonly'),
    ],
    [
      'recvonly becomes inactive, sendonly and inactive stay',
      sdp(...head, 'm=audio 9 RTP/AVP 0', 'a=recvonly', 'm=audio 9 RTP/AVP 8', 'a=sendonly', 'm=audio 9 RTP/AVP 9', 'a=inactive'),
      sdp(...head, 'm=audio 9 RTP/AVP 0', 'a=inactive', 'm=audio 9 RTP/AVP 8', 'a=sendonly', 'm=audio 9 RTP/AVP 9', 'a=inactive'),
    ],
    [
      'a session-level direction counts too',
      sdp(...head, 'a=sendrecv', 'm=audio 9 RTP/AVP 0'),
      sdp(...head, 'a=sendonly', 'm=audio 9 RTP/AVP 0'),
    ],
    [
      'without any direction, sendonly follows every media line',
      sdp(...head, 'm=audio 9 RTP/AVP 0', 'a=rtpmap:0 PCMU/8000', 'm=audio 9 RTP/AVP 8'),
      sdp(...head, 'm=audio 9 RTP/AVP 0', 'a=sendonly', 'a=rtpmap:0 PCMU/8000', 'm=audio 9 RTP/AVP 8', 'a=sendonly'),
    ],
    [
      'attributes that merely contain a direction word are left alone',
      sdp(...head, 'm=audio 9 RTP/AVP 0', 'a=extmap:1/sendrecv urn:x', 'a=sendrecv'),
      sdp(...head, 'm=audio 9 RTP/AVP 0', 'a=extmap:1/sendrecv urn:x', 'a=sendonly'),
    ],
    ['plain newlines are kept', 'v=0\nm=audio 9 RTP/AVP 0\na=sendrecv\n', 'v=0\nm=audio 9 RTP/AVP 0\na=sendonly\n'],
  ])('%s', async (_, input, expected) => {
    await expect(holdOffer({ type: 'offer', sdp: input })).resolves.toEqual({ type: 'offer', sdp: expected });
  });

  it('leaves an answer as it is', async () => {
    const answer = { type: 'answer', sdp: sdp(...head, 'm=audio 9 RTP/AVP 0', 'a=sendrecv') };
    await expect(holdOffer(answer)).resolves.toBe(answer);
  });

  it.each([[{ type: 'offer', sdp: '' }], [{ type: 'offer' }], [{ sdp: 'v=0\r\n' }], [{ type: '', sdp: 'v=0\r\n' }]])(
    'refuses %o with "Invalid SDP"',
    async (description) => {
      await expect(holdOffer(description)).rejects.toThrow('Invalid SDP');
    },
  );
});
