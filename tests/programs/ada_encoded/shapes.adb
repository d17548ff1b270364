package body Shapes is
   function Count (S : String; Letter : Character) return Integer is
      Found : Integer := 0;
   begin
      for I in S'Range loop
         if S (I) = Letter then
            Found := Found + 1;
         end if;
      end loop;
      return Found;
   end Count;

   function Serial_Of (Item : Root'Class) return Integer is
   begin
      return Item.Serial;
   end Serial_Of;
end Shapes;
