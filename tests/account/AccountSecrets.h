#pragma once

// The secrets the account tests type and receive. No output of a test run may contain any of
// them (the log scan test reads every line the service tests print).
namespace tavrello::test::secrets {
inline constexpr const char* password = "Corr3ct&Horse+Battery=Staple 9";
inline constexpr const char* newPassword = "N3w-Secret-Passw0rd!";
inline constexpr const char* clientToken = "eyJclient.SECRET-TOKEN-7f3a9c.sig";
inline constexpr const char* const all[] = {password,       newPassword, clientToken,
                                            "SECRET-TOKEN", "Corr3ct",   "N3w-Secret"};
} // namespace tavrello::test::secrets
