procedure Results is
   type Short_Range is range -1000 .. 1000;
   type Tiny is delta 0.5 range 0.0 .. 20.0;
   for Tiny'Size use 8;
   type Short_Base is range -30000 .. 30000;
   for Short_Base'Size use 16;
   function Drop (X : Integer) return Short_Range is
   begin
      return Short_Range (X - 300);
   end Drop;
   function Half (X : Integer) return Tiny is
   begin
      return Tiny (X) / 2;
   end Half;
   function Widen (X : Integer) return Short_Base is
   begin
      return Short_Base (X - 300);
   end Widen;
   R : Short_Range;
   T : Tiny;
   W : Short_Base;
   pragma Volatile (R);
   pragma Volatile (T);
   pragma Volatile (W);
begin
   R := Drop (1);
   T := Half (15);
   W := Widen (1);
end Results;
