procedure Wide is
   type Mid is range -2**19 .. 2**19 - 1;
   type Mids is array (1 .. 3) of Mid;
   pragma Pack (Mids);
   M : Mids := (-300, -70000, -2**19);
   pragma Volatile (M);
begin
   M (2) := 6;
end Wide;
