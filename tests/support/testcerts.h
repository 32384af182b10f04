#pragma once
// A certificate authority of our own for the tests (EC P-256, valid until
// 2126), standing for a private portal's authority that no system trusts.
inline constexpr char kPrivateCaPem[] = "-----BEGIN CERTIFICATE-----\n"
                                        "MIIBiTCCAS+gAwIBAgIUXTlcOVCXd3CBdY5lOPIC2GuzGKAwCgYIKoZIzj0EAwIw\n"
                                        "GTEXMBUGA1UEAwwOTW90cml4LVRlc3QtQ0EwIBcNMjYxMjE3MDgzMTM4WhgPMjEy\n"
                                        "NjExMjMwODMxMzhaMBkxFzAVBgNVBAMMDk1vdHJpeC1UZXN0LUNBMFkwEwYHKoZI\n"
                                        "zj0CAQYIKoZIzj0DAQcDQgAE5QLu4NsNm8aahm92lDPEFQ7VU2hpAWYxw4FgDFU7\n"
                                        "MTSDXvXfo4jHivITN057PG9thyP1APKfytfvn+sTCa3JA6NTMFEwHQYDVR0OBBYE\n"
                                        "FGNXLHFbq4e2guBsEWE/6EVS2sHGMB8GA1UdIwQYMBaAFGNXLHFbq4e2guBsEWE/\n"
                                        "6EVS2sHGMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIgXB76I2cX\n"
                                        "R1+y/uv7mmxAFKawDK5n9XP0nli+5Qk+czgCIQC5vgNbDBIybNPFf3SchIjjxQiC\n"
                                        "tXdUHPahvsNfjPEk+g==\n"
                                        "-----END CERTIFICATE-----\n";
