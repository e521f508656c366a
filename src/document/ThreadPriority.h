#pragma once

namespace tavrello {

// Where the system allows it (the administrator, or a user with a real-time allowance, as audio
// groups have), the calling thread runs before ordinary work, at the lowest real-time priority,
// as a sound server's own threads do: a thread that hands sound to the server or takes it from
// there keeps its moment however busy the machine is. Elsewhere it stays an ordinary thread.
// Whether it was allowed.
bool runBeforeOrdinaryWork();

} // namespace tavrello
