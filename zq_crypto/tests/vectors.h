#pragma once

// Values computed by vectors.py, independently of libsodium.
namespace vectors {

inline constexpr char senderKid[] = "G-8aNX1y_hKOtZzq";
inline constexpr char senderSerialized[] =
    R"({"v":1,"enc":"aneEkZ6ruMXS3-z5BhMgLTpHVGFue4iVoq-8ydbj8P0","sig":"ChckMT5LWGVyf4yZprPAzdrn9AEOGyg1Qk9caXaDkJ0"})";
inline constexpr char readerKid[] = "s52rqe-B6QeMQoP1";
inline constexpr char safetyCode[] = "65628 21461 70174 25652\n30903 63682 36025 25859\n38228 24680 76025 27755";

// Payload {"gesture":"hug","text":"Hi 🤗","tone":"friendly","charge":"none"}, context
// ("3f2504e0-4f89-11d3-9a0c-0305e82c3301", "user-a", "user-b"), readers reader then sender, fixedRandom(3).
inline constexpr char envelope[] =
    R"({"v":1,"from":"G-8aNX1y_hKOtZzq","n":"1OHu-wgVIi88SVZjcH2Kl6SxvsvY5fL_","body":"p-2Qwq8adZjac_k3STVKstcxlouHvAfk8WiJd0zkPI6_sP3TpDsiLG8NoAncE8amfl2tpBtzOHthrO7HmuWl_de_9dnVpSLayJ0ek2dSbjjIYvPf","keys":[{"kid":"G-8aNX1y_hKOtZzq","epk":"xrfFINzDPKLdZDxwuxO0c_WlJrsZlVJWzdd3mCw_Y0E","n":"hJGeq7jF0t_s-QYTIC06R1RhbnuIlaKv","c":"P7grAWfvg8VoBCCUYFetllJo0UdbvJqNS4L8ogBLkFGjf2Km_gpcj4w0e0ybFvox"},{"kid":"s52rqe-B6QeMQoP1","epk":"424sTshA31a1ei8dih-jNksMj0xzyKt-_GTNk-fMsSk","n":"rLnG0-Dt-gcUIS47SFVib3yJlqOwvcrX","c":"kk80MP0muLZ2XS-r4rF83cKNzDk25wOk6B6THTUomCP8MO7VsNrRqWFASAqTmp4X"}],"sig":"PQvP7NkZsysn4QTi6kSWPsklSsevZ6u6vKf-CTybJSLT2nWl4xZtumoL645tVP1E1OU7ydXkd5r2W3nu0I8NAA"})";

// newRecoveryKey(fixedRandom(4)), then the sender's keys locked with fixedRandom(5).
inline constexpr char recoveryKey[] = "S6K0-DT7M-1EV8-N2FW-9P3G-XAQ4";
inline constexpr char backupSmall[] =
    R"({"v":1,"kdf":{"alg":"argon2id","m":64,"t":1,"p":1,"salt":"_gsYJTI_TFlmc4CNmqe0wQ"},"n":"ztvo9QIPHCk2Q1BdaneEkZ6ruMXS3-z5","c":"LT29veVLH1BUcqxE4wsLRKgFV9BWqkjHt38hwr9n_To2iQ27ewBYZ0si1Ea2vUQhuNYRVGFlifcrEq6QD1VvYOD0VcQ4O6pq6miVc5Z6fUqAzQjgC2urYQaTWN23G_Io0ExeTiZD1ze3m26_naxbXCxOZfMGDC_leeEmtYI8mg"})";
inline constexpr char backupDefault[] =
    R"({"v":1,"kdf":{"alg":"argon2id","m":19456,"t":2,"p":1,"salt":"_gsYJTI_TFlmc4CNmqe0wQ"},"n":"ztvo9QIPHCk2Q1BdaneEkZ6ruMXS3-z5","c":"ss2Ubi62O36FVPD1PnQLRW2G7p3T5BBJ38KssXlr0dSKdkhrf4PO9sjGde2UZB_XIB58dTWrF0BCdt3cR1b1zjOlbNThZFSRdYbTvm1lVzIB1Qofjz1EezHKe0qDcybwpePOdmpVhLeld7P0PmRYtE_aRK-HIDKO-xNHGZuzhA"})";

// LinkRequest::create(fixedRandom(6)); sendLink of the sender's keys with fixedRandom(7).
inline constexpr char linkCode[] = "3GXA-Q4HY-BR";
inline constexpr char linkTempPub[] = "Bclqm6m95_oYiM93bV_K5zG98OBOdpxKvNWP7Y1qago";
inline constexpr char linkLookup[] = "JL0NeIoxWgk-jakRnldbqIFJ";
inline constexpr char linkPayload[] =
    R"({"epk":"EUxzKhcW-ePNTOPl1vW1bP72rYKJxsUCkUF5f6skyyw","n":"aHWCj5yptsPQ3er3BBEeKzhFUl9seYaT","c":"pO0-aADiLXtgJGMGtGRMvQ82827t6fFmPrnT9ABhC8Gsq5gnZZmhB4SZ32L4FSmPmTLtTYPhJPVRUPNJjA1mRcS161dL7QDpGdF60ytBf_f9UTWSdHc7E9qrnXIrBHFqbov_0_7UJ0OOE88FbZa-uDbwkpQevB7UN-UojaRGog"})";

} // namespace vectors
