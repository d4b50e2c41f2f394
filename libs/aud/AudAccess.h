#pragma once
// The access string that Aud2Wav expects as its third argument. The viewer passes it with
// every call; a call with any other text writes nothing. It is a handshake between the
// viewer and this library, not a secret.
#define AUD_ACCESS_STRING "7305816249013572"
